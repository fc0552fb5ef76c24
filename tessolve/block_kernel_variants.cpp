// The denoiser's kernel variants: one row per instruction set.
#include "tessolve/block_kernels.h"

namespace tessolve {

namespace {
const pluginkit::VariantRow<BlockKernels> kRows[] = {
    {&pluginkit::kScalarIsa, &kScalarKernels},
    {&pluginkit::kSse2Isa, &kSse2Kernels},
    {&pluginkit::kAvx2Isa, &kAvx2Kernels},
};
}  // namespace

const BlockKernelRegistry& BlockKernelVariants() {
    static const BlockKernelRegistry registry(kRows, kBlockKernelSlots);
    return registry;
}

}  // namespace tessolve
