/*
 * Picks the table of row-conversion loops for a requested instruction set, checking the running
 * CPU so that an SSE2 or AVX2 table is only handed out where the processor supports it.
 * ConversionRowsFor returns null for a variant that is unavailable, including both vector variants
 * on non-x86 builds. BestConversionVariant probes AVX2, then SSE2, then falls back to the plain
 * loops.
 */
#include "tools/media/conversion_rows.h"

namespace yc {

const ConversionRows& PlainConversionRows();
#if defined(__x86_64__) || defined(__i386__)
const ConversionRows& Sse2ConversionRows();
const ConversionRows& Avx2ConversionRows();
#endif

const ConversionRows* ConversionRowsFor(ConversionVariant variant) {
    switch (variant) {
        case ConversionVariant::kPlain: return &PlainConversionRows();
        case ConversionVariant::kSse2:
#if defined(__x86_64__) || defined(__i386__)
            // The CPU feature data must be initialised before __builtin_cpu_supports is queried,
            // since this may run before static constructors.
            __builtin_cpu_init();
            if (__builtin_cpu_supports("sse2")) return &Sse2ConversionRows();
#endif
            return nullptr;
        case ConversionVariant::kAvx2:
#if defined(__x86_64__) || defined(__i386__)
            __builtin_cpu_init();
            if (__builtin_cpu_supports("avx2")) return &Avx2ConversionRows();
#endif
            return nullptr;
    }
    // Reached only for a value outside the enum.
    return nullptr;
}

ConversionVariant BestConversionVariant() {
    // A function-local static is initialised once, on the first call and thread-safely, so the CPU
    // is probed only once per process.
    static const ConversionVariant best = ConversionRowsFor(ConversionVariant::kAvx2)   ? ConversionVariant::kAvx2
                                          : ConversionRowsFor(ConversionVariant::kSse2) ? ConversionVariant::kSse2
                                                                                        : ConversionVariant::kPlain;
    return best;
}

const char* ConversionVariantName(ConversionVariant variant) {
    switch (variant) {
        case ConversionVariant::kPlain: return "plain";
        case ConversionVariant::kSse2: return "sse2";
        case ConversionVariant::kAvx2: return "avx2";
    }
    // Reached only for a value outside the enum.
    return "?";
}

}  // namespace yc
