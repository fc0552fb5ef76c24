#include "frame/kernel_variant.h"

namespace frame {

bool CpuSupports(KernelVariant variant) {
    __builtin_cpu_init();
    switch (variant) {
        case KernelVariant::kScalar: return true;
        case KernelVariant::kSse2: return __builtin_cpu_supports("sse2");
        case KernelVariant::kAvx2: return __builtin_cpu_supports("avx2");
    }
    return false;
}

const char* KernelVariantName(KernelVariant variant) {
    switch (variant) {
        case KernelVariant::kScalar: return "scalar";
        case KernelVariant::kSse2: return "sse2";
        case KernelVariant::kAvx2: return "avx2";
    }
    return "?";
}

}  // namespace frame
