// The 8x8 transpose of single-precision rows in 256-bit registers, shared by
// the filters' AVX2 and AVX-512 block kernels. Internal linkage on purpose: each
// kernel variant is compiled with its own instruction set and keeps its own
// copy (the linker must not pick one for the other).
#pragma once

#include <immintrin.h>

namespace pluginkit {
namespace {

// Transposes the 8x8 matrix whose rows are r[0..7], in place. Inlined, so
// that the rows stay in registers.
[[gnu::always_inline]] inline void Transpose(__m256* r) {
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    // Columns 0 and 4 (1 and 5, ...) of rows 0..3 and of rows 4..7.
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// The same moves on integer lanes; shuffles only move bits.
[[gnu::always_inline]] inline void Transpose(__m256i* r) {
    __m256 f[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) f[i] = _mm256_castsi256_ps(r[i]);
    Transpose(f);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) r[i] = _mm256_castps_si256(f[i]);
}

}  // namespace
}  // namespace pluginkit
