// Chooses the kernel variant once, when the library is loaded.
#include <initializer_list>

#include "tessolve/block_kernels.h"

namespace tessolve {

namespace {

bool Supported(KernelVariant variant) {
    __builtin_cpu_init();
    switch (variant) {
        case KernelVariant::kScalar: return true;
        case KernelVariant::kSse2: return __builtin_cpu_supports("sse2");
        case KernelVariant::kAvx2: return __builtin_cpu_supports("avx2");
    }
    return false;
}

const BlockKernels* Fastest() {
    for (KernelVariant variant : {KernelVariant::kAvx2, KernelVariant::kSse2})
        if (const BlockKernels* kernels = KernelsFor(variant)) return kernels;
    return &kScalarKernels;
}

const BlockKernels* g_active = Fastest();

}  // namespace

const BlockKernels* KernelsFor(KernelVariant variant) {
    if (!Supported(variant)) return nullptr;
    switch (variant) {
        case KernelVariant::kScalar: return &kScalarKernels;
        case KernelVariant::kSse2: return &kSse2Kernels;
        case KernelVariant::kAvx2: return &kAvx2Kernels;
    }
    return nullptr;
}

const char* KernelVariantName(KernelVariant variant) {
    switch (variant) {
        case KernelVariant::kScalar: return "scalar";
        case KernelVariant::kSse2: return "sse2";
        case KernelVariant::kAvx2: return "avx2";
    }
    return "?";
}

const BlockKernels& ActiveKernels() { return *g_active; }

void UseKernels(KernelVariant variant) {
    if (const BlockKernels* kernels = KernelsFor(variant)) g_active = kernels;
}

}  // namespace tessolve
