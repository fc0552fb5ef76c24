// Chooses the kernel variant once, when the library is loaded.
#include <initializer_list>

#include "velmar/line_kernels.h"

namespace velmar {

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

const LineKernels* Fastest() {
    for (KernelVariant variant : {KernelVariant::kAvx2, KernelVariant::kSse2})
        if (const LineKernels* kernels = KernelsFor(variant)) return kernels;
    return &kScalarKernels;
}

const LineKernels* g_active = Fastest();

}  // namespace

const LineKernels* KernelsFor(KernelVariant variant) {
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

const LineKernels& ActiveKernels() { return *g_active; }

void UseKernels(KernelVariant variant) {
    if (const LineKernels* kernels = KernelsFor(variant)) g_active = kernels;
}

}  // namespace velmar
