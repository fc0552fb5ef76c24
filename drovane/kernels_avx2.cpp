// AVX2 kernels: eight columns per register. The column transforms run down
// eight columns of a band at a time; the row transforms hold a block's rows
// and transpose it; the shrinks work on eight coefficients at a time, the
// row kernels on eight pixels.
//
// The loops over a block's rows are unrolled by pragma so that the rows stay
// in registers.
#include <immintrin.h>

#include "drovane/kernels.h"
#include "drovane/lane_math.h"
#include "frame/transpose8x8_avx.h"

namespace drovane {

namespace {

using pluginkit::Transpose;

// Eight-wide lanes for the shared templates. Each float operation is a single AVX intrinsic with
// no fused multiply-add, and ToFloat and RoundToInt convert in the MXCSR's rounding mode, as the
// scalar reference does.
struct Avx2Lanes {
    static constexpr int kWidth = 8;
    using F = __m256;
    using I = __m256i;
    static F Add(F a, F b) { return _mm256_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F Div(F a, F b) { return _mm256_div_ps(a, b); }
    static F Set(float v) { return _mm256_set1_ps(v); }
    static F LoadF(const float* p) { return _mm256_loadu_ps(p); }
    static void StoreF(float* p, F v) { _mm256_storeu_ps(p, v); }
    static I LoadI(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void StoreI(int32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static F ToFloat(I v) { return _mm256_cvtepi32_ps(v); }
    static I RoundToInt(F v) { return _mm256_cvtps_epi32(v); }
    static I AddI(I a, I b) { return _mm256_add_epi32(a, b); }
    // Gathers p[k], p[k + 3], ..., p[k + 21] by eight scalar reads. For k = 2 the last is p[23],
    // the final sample of eight interleaved pixels, so nothing past p[3W - 1] is read.
    static F Every3rd(const int16_t* p, int k) {
        return _mm256_cvtepi32_ps(
            _mm256_setr_epi32(p[k], p[k + 3], p[k + 6], p[k + 9], p[k + 12], p[k + 15], p[k + 18], p[k + 21]));
    }
};

using L = Avx2Lanes;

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

// The band width is a multiple of 8, so eight-column steps cover all of it; the column ColumnDctOf
// returns equals count and is not needed.
void ColumnDct(const float* plane, ptrdiff_t stride, int count, float* band, ptrdiff_t band_stride) {
    ColumnDctOf<L>(plane, stride, 0, count, band, band_stride);
}

// Register i takes row i of block b from the band. After the transpose, lane j across r[0..7]
// holds band row j, so ForwardDct8 transforms along the band rows. Coefficient k of band row j is
// then stored at v[8k + j], the layout the scalar RowDct produces.
void RowDct(const float* band, ptrdiff_t band_stride, int count, CoefficientBlock* blocks) {
    for (int b = 0; b < count; ++b) {
        __m256 r[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) r[i] = _mm256_loadu_ps(band + i * band_stride + 8 * b);
        Transpose(r);
        ForwardDct8<L>(r);
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) _mm256_storeu_ps(blocks[b].v + 8 * i, r[i]);
    }
}

// Clearing the sign bit with andnot gives |c|. The ordered less-than is false for NaN, so a NaN
// coefficient stays, as it does with the scalar fabs test. The mask is all ones in small lanes,
// and andnot zeroes exactly those.
void HardThreshold(CoefficientBlock* blocks, int count, float threshold) {
    const __m256 limit = _mm256_set1_ps(threshold);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    for (int b = 0; b < count; ++b) {
        const float dc = blocks[b].v[0];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            const __m256 c = _mm256_loadu_ps(blocks[b].v + 8 * i);
            const __m256 small = _mm256_cmp_ps(_mm256_andnot_ps(sign, c), limit, _CMP_LT_OQ);
            _mm256_storeu_ps(blocks[b].v + 8 * i, _mm256_andnot_ps(small, c));
        }
        // The vector loop also tests v[0]. Writing the saved value back keeps the DC coefficient
        // however small it is, e.g. 0.5 under a threshold of 3.
        blocks[b].v[0] = dc;
    }
}

void WienerShrink(CoefficientBlock* noisy, const CoefficientBlock* pilot, int count, float sigma2) {
    WienerShrinkOf<L>(noisy, pilot, count, sigma2);
}

// The reverse of RowDct. InverseDct8 turns lane j's eight coefficients back into band row j, then
// the transpose makes each register one band row again. The result is added to what the band
// already holds, not stored over it.
void RowIdctAdd(const CoefficientBlock* blocks, int count, float* band, ptrdiff_t band_stride) {
    for (int b = 0; b < count; ++b) {
        __m256 r[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) r[i] = _mm256_loadu_ps(blocks[b].v + 8 * i);
        InverseDct8<L>(r);
        Transpose(r);
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            float* row = band + i * band_stride + 8 * b;
            // Read-modify-write, so contributions already in the band at these positions are kept.
            _mm256_storeu_ps(row, _mm256_add_ps(_mm256_loadu_ps(row), r[i]));
        }
    }
}

// As in ColumnDct, one eight-wide pass covers the whole width. The integer add wraps in 32 bits
// like the scalar uint32_t sum.
void ColumnIdctAdd(const float* band, ptrdiff_t band_stride, int count, int32_t* sums, ptrdiff_t stride) {
    ColumnIdctAddOf<L>(band, band_stride, 0, count, sums, stride);
}

}  // namespace

// Positional aggregate initialisation: the order must follow the fields of BlockKernels.
const BlockKernels kAvx2Kernels = {ToBasisRow,    SumsToPlaneRow, FromBasisRow, ColumnDct,    RowDct,
                                   HardThreshold, WienerShrink,   RowIdctAdd,   ColumnIdctAdd};

}  // namespace drovane
