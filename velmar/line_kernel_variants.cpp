// The smoother's kernel variants: one row per instruction set.
#include "velmar/line_kernels.h"

namespace velmar {

namespace {
const pluginkit::VariantRow<LineKernels> kRows[] = {
    {&pluginkit::kScalarIsa, &kScalarKernels},
    {&pluginkit::kSse2Isa, &kSse2Kernels},
    {&pluginkit::kAvx2Isa, &kAvx2Kernels},
};
}  // namespace

const LineKernelRegistry& LineKernelVariants() {
    static const LineKernelRegistry registry(kRows, kLineKernelSlots);
    return registry;
}

}  // namespace velmar
