#include "tools/media/conversion_rows.h"

namespace yc {

const ConversionRows& BaselineConversionRows();
#if defined(__x86_64__) || defined(__i386__)
const ConversionRows& Avx2ConversionRows();
#endif

const ConversionRows* ConversionRowsFor(ConversionVariant variant) {
    switch (variant) {
        case ConversionVariant::kBaseline: return &BaselineConversionRows();
        case ConversionVariant::kAvx2:
#if defined(__x86_64__) || defined(__i386__)
            __builtin_cpu_init();
            if (__builtin_cpu_supports("avx2")) return &Avx2ConversionRows();
#endif
            return nullptr;
    }
    return nullptr;
}

ConversionVariant BestConversionVariant() {
    static const ConversionVariant best =
        ConversionRowsFor(ConversionVariant::kAvx2) ? ConversionVariant::kAvx2 : ConversionVariant::kBaseline;
    return best;
}

const char* ConversionVariantName(ConversionVariant variant) {
    switch (variant) {
        case ConversionVariant::kBaseline: return "baseline";
        case ConversionVariant::kAvx2: return "avx2";
    }
    return "?";
}

}  // namespace yc
