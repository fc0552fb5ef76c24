#include "fuzz/plugin_harness.h"
#include "velmar/line_kernels.h"
#include "velmar/plugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using velmar::KernelVariant;
    const KernelVariant variants[] = {KernelVariant::kScalar, KernelVariant::kSse2, KernelVariant::kAvx2};
    return yc::fuzz::FuzzPlugin(*velmar::GetFilterTable(), data, size, 3, [&](int v) {
        if (velmar::KernelsFor(variants[v]) == nullptr) return false;
        velmar::UseKernels(variants[v]);
        return true;
    });
}
