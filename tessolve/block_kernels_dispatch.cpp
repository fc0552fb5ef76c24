// Chooses the kernel variant once, when the library is loaded.
#include "frame/kernel_variant.h"
#include "tessolve/block_kernels.h"

namespace tessolve {

namespace {
frame::KernelChoice<BlockKernels> g_choice(&kScalarKernels, &kSse2Kernels, &kAvx2Kernels);
}  // namespace

const BlockKernels* KernelsFor(KernelVariant variant) { return g_choice.For(variant); }
const BlockKernels& ActiveKernels() { return g_choice.Active(); }
void UseKernels(KernelVariant variant) { g_choice.Use(variant); }

}  // namespace tessolve
