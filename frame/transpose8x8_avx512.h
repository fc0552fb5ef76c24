// The two 8x8 transposes of single-precision rows in 512-bit registers (one
// matrix per 256-bit half), shared by the filters' AVX-512 block kernels.
// Internal linkage on purpose, as for the 256-bit transpose: only AVX-512
// code includes this.
#pragma once

#include <immintrin.h>

namespace pluginkit {
namespace {

// Transposes the 8x8 matrices whose rows are r[0..7], one in lanes 0..7 and
// one in lanes 8..15, in place. Inlined, so that the rows stay in registers.
[[gnu::always_inline]] inline void Transpose(__m512* r) {
    const __m512 t0 = _mm512_unpacklo_ps(r[0], r[1]), t1 = _mm512_unpackhi_ps(r[0], r[1]);
    const __m512 t2 = _mm512_unpacklo_ps(r[2], r[3]), t3 = _mm512_unpackhi_ps(r[2], r[3]);
    const __m512 t4 = _mm512_unpacklo_ps(r[4], r[5]), t5 = _mm512_unpackhi_ps(r[4], r[5]);
    const __m512 t6 = _mm512_unpacklo_ps(r[6], r[7]), t7 = _mm512_unpackhi_ps(r[6], r[7]);
    // Columns 0 and 4 (1 and 5, ...) of rows 0..3 and of rows 4..7, in each half.
    const __m512 u0 = _mm512_shuffle_ps(t0, t2, 0x44), u1 = _mm512_shuffle_ps(t0, t2, 0xEE);
    const __m512 u2 = _mm512_shuffle_ps(t1, t3, 0x44), u3 = _mm512_shuffle_ps(t1, t3, 0xEE);
    const __m512 u4 = _mm512_shuffle_ps(t4, t6, 0x44), u5 = _mm512_shuffle_ps(t4, t6, 0xEE);
    const __m512 u6 = _mm512_shuffle_ps(t5, t7, 0x44), u7 = _mm512_shuffle_ps(t5, t7, 0xEE);
    // Within each half: the first (second) 128-bit quarter of u_i, then that of u_i+4.
    const __m512i first = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
    const __m512i second = _mm512_setr_epi32(4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31);
    r[0] = _mm512_permutex2var_ps(u0, first, u4);
    r[1] = _mm512_permutex2var_ps(u1, first, u5);
    r[2] = _mm512_permutex2var_ps(u2, first, u6);
    r[3] = _mm512_permutex2var_ps(u3, first, u7);
    r[4] = _mm512_permutex2var_ps(u0, second, u4);
    r[5] = _mm512_permutex2var_ps(u1, second, u5);
    r[6] = _mm512_permutex2var_ps(u2, second, u6);
    r[7] = _mm512_permutex2var_ps(u3, second, u7);
}

// The same moves on integer lanes; shuffles only move bits.
[[gnu::always_inline]] inline void Transpose(__m512i* r) {
    __m512 f[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) f[i] = _mm512_castsi512_ps(r[i]);
    Transpose(f);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) r[i] = _mm512_castps_si512(f[i]);
}

}  // namespace
}  // namespace pluginkit
