// The denoiser's kernel variants: one row per instruction set.
#include "drovane/kernels.h"

namespace drovane {

namespace {
constexpr pluginkit::VariantRow<BlockKernels> kRows[] = {
    {&pluginkit::kScalarIsa, &kScalarKernels},
    {&pluginkit::kSse2Isa, &kSse2Kernels},
    {&pluginkit::kAvx2Isa, &kAvx2Kernels},
    {&pluginkit::kAvx512Isa, &kAvx512Kernels},
};
constexpr BlockKernelRegistry kRegistry(kRows, kBlockKernelSlots);
}  // namespace

const BlockKernelRegistry& BlockKernelVariants() { return kRegistry; }

}  // namespace drovane
