// The smoother's kernel variants: one row per instruction set.
#include "velmar/line_kernels.h"

namespace velmar {

namespace {
constexpr pluginkit::VariantRow<LineKernels> kRows[] = {
    {&pluginkit::kScalarIsa, &kScalarKernels},
    {&pluginkit::kSse2Isa, &kSse2Kernels},
    {&pluginkit::kAvx2Isa, &kAvx2Kernels},
    {&pluginkit::kAvx512Isa, &kAvx512Kernels},
};
constexpr LineKernelRegistry kRegistry(kRows, kLineKernelSlots);
}  // namespace

const LineKernelRegistry& LineKernelVariants() { return kRegistry; }

}  // namespace velmar
