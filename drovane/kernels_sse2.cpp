// SSE2 kernels: four columns per register. The column transforms run down
// four columns of a band at a time; the row transforms hold a block's rows
// as left and right halves and transpose it as four 4x4 quarters; the
// shrinks work on four coefficients at a time, the row kernels on four
// pixels.
#include <emmintrin.h>

#include "drovane/kernels.h"
#include "drovane/lane_math.h"

namespace drovane {

namespace {

// Four-wide lanes. Every3rd reads p[k], p[k + 3], p[k + 6] and p[k + 9]; for k = 2 the last is
// p[11], the final sample of four interleaved pixels.
struct Sse2Lanes {
    static constexpr int kWidth = 4;
    using F = __m128;
    using I = __m128i;
    static F Add(F a, F b) { return _mm_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F Div(F a, F b) { return _mm_div_ps(a, b); }
    static F Set(float v) { return _mm_set1_ps(v); }
    static F LoadF(const float* p) { return _mm_loadu_ps(p); }
    static void StoreF(float* p, F v) { _mm_storeu_ps(p, v); }
    static I LoadI(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void StoreI(int32_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static F ToFloat(I v) { return _mm_cvtepi32_ps(v); }
    static I RoundToInt(F v) { return _mm_cvtps_epi32(v); }
    static I AddI(I a, I b) { return _mm_add_epi32(a, b); }
    static F Every3rd(const int16_t* p, int k) {
        return _mm_cvtepi32_ps(_mm_setr_epi32(p[k], p[k + 3], p[k + 6], p[k + 9]));
    }
};

using L = Sse2Lanes;

// One block as the left (lo) and right (hi) halves of its eight rows.
struct Halves {
    // lo[i] holds elements 0..3 of row i and hi[i] elements 4..7. ForwardDct8 and InverseDct8 each
    // take one array as its eight registers.
    __m128 lo[8];
    __m128 hi[8];
};

// Transposes the 8x8 block as a 2x2 grid of 4x4 quarters: each quarter is transposed in place,
// then the two off-diagonal quarters swap. Example: element (2, 5) sits in hi[2] lane 1.
// Transposing the top right quarter moves it to hi[1] lane 2, and the swap moves it to lo[5] lane
// 2, which is position (5, 2).
[[gnu::always_inline]] inline void Transpose(Halves* h) {
    _MM_TRANSPOSE4_PS(h->lo[0], h->lo[1], h->lo[2], h->lo[3]);
    _MM_TRANSPOSE4_PS(h->hi[0], h->hi[1], h->hi[2], h->hi[3]);
    _MM_TRANSPOSE4_PS(h->lo[4], h->lo[5], h->lo[6], h->lo[7]);
    _MM_TRANSPOSE4_PS(h->hi[4], h->hi[5], h->hi[6], h->hi[7]);
    // The top right and bottom left quarters change places.
    for (int i = 0; i < 4; ++i) {
        const __m128 t = h->hi[i];
        h->hi[i] = h->lo[4 + i];
        h->lo[4 + i] = t;
    }
}

void ToBasisRow(const int16_t* samples, int count, float* o1, float* o2, float* o3) {
    ToBasisRowOf<L>(samples, count, o1, o2, o3);
}

void SumsToPlaneRow(const int32_t* sums, int count, float divisor, float* plane) {
    SumsToPlaneRowOf<L>(sums, count, divisor, plane);
}

void FromBasisRow(const int32_t* sums1, const int32_t* sums2, const int32_t* sums3, int count, float divisor,
                  int16_t* samples) {
    FromBasisRowOf<L>(sums1, sums2, sums3, count, divisor, samples);
}

void ColumnDct(const float* plane, ptrdiff_t stride, int count, float* band, ptrdiff_t band_stride) {
    ColumnDctOf<L>(plane, stride, 0, count, band, band_stride);
}

// After Transpose, lane j across lo[0..7] is band row j of the block for j below 4, and lane j
// across hi[0..7] is band row j + 4. The two ForwardDct8 calls therefore transform all eight band
// rows.
void RowDct(const float* band, ptrdiff_t band_stride, int count, CoefficientBlock* blocks) {
    for (int b = 0; b < count; ++b) {
        Halves h;
        for (int i = 0; i < 8; ++i) {
            h.lo[i] = _mm_loadu_ps(band + i * band_stride + 8 * b);
            h.hi[i] = _mm_loadu_ps(band + i * band_stride + 8 * b + 4);
        }
        Transpose(&h);
        ForwardDct8<L>(h.lo);
        ForwardDct8<L>(h.hi);
        for (int i = 0; i < 8; ++i) {
            // lo[i] and hi[i] are coefficient i of band rows 0..3 and 4..7. Stored as v[8i..8i +
            // 7], they give the same layout as the other variants.
            _mm_storeu_ps(blocks[b].v + 8 * i, h.lo[i]);
            _mm_storeu_ps(blocks[b].v + 8 * i + 4, h.hi[i]);
        }
    }
}

// Sixteen four-wide steps cover the 64 coefficients. Clearing the sign bit gives |c|, and cmplt
// yields an all-ones mask in small lanes (false for NaN) that andnot zeroes.
void HardThreshold(CoefficientBlock* blocks, int count, float threshold) {
    const __m128 limit = _mm_set1_ps(threshold);
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (int b = 0; b < count; ++b) {
        const float dc = blocks[b].v[0];
        for (int i = 0; i < 16; ++i) {
            const __m128 c = _mm_loadu_ps(blocks[b].v + 4 * i);
            const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(sign, c), limit);
            _mm_storeu_ps(blocks[b].v + 4 * i, _mm_andnot_ps(small, c));
        }
        // The first step also tested v[0]; restoring it keeps the DC coefficient whatever its
        // size.
        blocks[b].v[0] = dc;
    }
}

void WienerShrink(CoefficientBlock* noisy, const CoefficientBlock* pilot, int count, float sigma2) {
    WienerShrinkOf<L>(noisy, pilot, count, sigma2);
}

// The reverse of RowDct: the inverse runs on both halves first, with band rows 0..3 in lo's lanes
// and 4..7 in hi's. Then the block is transposed back, and both four-float halves of each band row
// are added into.
void RowIdctAdd(const CoefficientBlock* blocks, int count, float* band, ptrdiff_t band_stride) {
    for (int b = 0; b < count; ++b) {
        Halves h;
        for (int i = 0; i < 8; ++i) {
            h.lo[i] = _mm_loadu_ps(blocks[b].v + 8 * i);
            h.hi[i] = _mm_loadu_ps(blocks[b].v + 8 * i + 4);
        }
        InverseDct8<L>(h.lo);
        InverseDct8<L>(h.hi);
        Transpose(&h);
        for (int i = 0; i < 8; ++i) {
            float* row = band + i * band_stride + 8 * b;
            _mm_storeu_ps(row, _mm_add_ps(_mm_loadu_ps(row), h.lo[i]));
            _mm_storeu_ps(row + 4, _mm_add_ps(_mm_loadu_ps(row + 4), h.hi[i]));
        }
    }
}

// Four-column steps cover the multiple-of-8 band width exactly, so the returned column is not
// needed.
void ColumnIdctAdd(const float* band, ptrdiff_t band_stride, int count, int32_t* sums, ptrdiff_t stride) {
    ColumnIdctAddOf<L>(band, band_stride, 0, count, sums, stride);
}

}  // namespace

// Positional initialisation: the order must follow the fields of BlockKernels.
const BlockKernels kSse2Kernels = {ToBasisRow,    SumsToPlaneRow, FromBasisRow, ColumnDct,    RowDct,
                                   HardThreshold, WienerShrink,   RowIdctAdd,   ColumnIdctAdd};

}  // namespace drovane
