// The denoiser's kernel variants: one row per instruction set.
#include "tessolve/block_kernels.h"

namespace tessolve {

namespace {
// The reference row comes first, as BlockKernelVariants promises, followed by the vector variants.
constexpr pluginkit::VariantRow<BlockKernels> kRows[] = {
    {&pluginkit::kScalarIsa, &kScalarKernels},
    {&pluginkit::kSse2Isa, &kSse2Kernels},
    {&pluginkit::kAvx2Isa, &kAvx2Kernels},
    {&pluginkit::kAvx512Isa, &kAvx512Kernels},
};
constexpr BlockKernelRegistry kRegistry(kRows, kBlockKernelSlots);
}  // namespace

const BlockKernelRegistry& BlockKernelVariants() { return kRegistry; }

ShrinkLookup ShrinkLookupOf(const int32_t* centre, const ShrinkSettings& settings) {
    // Pairs the table with the arithmetic of the same settings, which vector kernels may use
    // instead of reading entries.
    return ShrinkLookup{centre, settings, ShrinkArithmeticOf(settings)};
}

}  // namespace tessolve
