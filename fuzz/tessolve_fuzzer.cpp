#include "fuzz/plugin_harness.h"
#include "tessolve/block_kernels.h"
#include "tessolve/plugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using tessolve::KernelVariant;
    const KernelVariant variants[] = {KernelVariant::kScalar, KernelVariant::kSse2, KernelVariant::kAvx2};
    return yc::fuzz::FuzzPlugin(*tessolve::GetFilterTable(), data, size, 3, [&](int v) {
        if (tessolve::KernelsFor(variants[v]) == nullptr) return false;
        tessolve::UseKernels(variants[v]);
        return true;
    });
}
