// Chooses the kernel variant once, when the library is loaded.
#include "frame/kernel_variant.h"
#include "velmar/line_kernels.h"

namespace velmar {

namespace {
frame::KernelChoice<LineKernels> g_choice(&kScalarKernels, &kSse2Kernels, &kAvx2Kernels);
}  // namespace

const LineKernels* KernelsFor(KernelVariant variant) { return g_choice.For(variant); }
const LineKernels& ActiveKernels() { return g_choice.Active(); }
void UseKernels(KernelVariant variant) { g_choice.Use(variant); }

}  // namespace velmar
