// AVX-512 kernels: sixteen columns per register. The column transforms run
// down sixteen columns of a band at a time; the row transforms hold two
// adjacent blocks per register, the left one in the low 256 bits, whose rows
// are sixteen consecutive samples of the band. Eight columns or a block left
// over go through 256-bit registers. The shrinks and the row kernels work
// on sixteen values at a time.
//
// GCC's AVX-512 intrinsics fill lanes they leave undefined from a variable
// initialised with itself, which its uninitialised-use warnings report
// wherever such an intrinsic is inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include "drovane/kernels.h"
#include "drovane/lane_math.h"
#include "frame/transpose8x8_avx.h"
#include "frame/transpose8x8_avx512.h"

namespace drovane {

namespace {

using pluginkit::Transpose;

// Sixteen-wide lanes. The row kernels and WienerShrinkOf use them directly; the column kernels use
// them for as many sixteen-column steps as fit.
struct Avx512Lanes {
    static constexpr int kWidth = 16;
    using F = __m512;
    using I = __m512i;
    static F Add(F a, F b) { return _mm512_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm512_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm512_mul_ps(a, b); }
    static F Div(F a, F b) { return _mm512_div_ps(a, b); }
    static F Set(float v) { return _mm512_set1_ps(v); }
    static F LoadF(const float* p) { return _mm512_loadu_ps(p); }
    static void StoreF(float* p, F v) { _mm512_storeu_ps(p, v); }
    static I LoadI(const int32_t* p) { return _mm512_loadu_si512(p); }
    static void StoreI(int32_t* p, I v) { _mm512_storeu_si512(p, v); }
    static F ToFloat(I v) { return _mm512_cvtepi32_ps(v); }
    static I RoundToInt(F v) { return _mm512_cvtps_epi32(v); }
    static I AddI(I a, I b) { return _mm512_add_epi32(a, b); }
    // The sixteen samples picked from the group's 48 by one permute of the
    // two vectors they lie in, widened to 32 bits.
    static F Every3rd(const int16_t* p, int k) {
        const __m512i lo = _mm512_loadu_si512(p);                                         // samples 0..31
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));  // 32..47
        // Lane j of the index is 3j + k. In permutex2var_epi16 an index below 32 picks from lo and
        // 32 to 47 pick lanes 0..15 of hi. So for k = 2, lane 15 (45 + 2 = 47) picks sample 47,
        // the last of the group. The upper sixteen index lanes are just k, and their picks are
        // dropped.
        const __m512i pick =
            _mm512_add_epi16(_mm512_set_epi16(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                              45, 42, 39, 36, 33, 30, 27, 24, 21, 18, 15, 12, 9, 6, 3, 0),
                             _mm512_set1_epi16(static_cast<int16_t>(k)));
        // The cast leaves the upper half of the second operand undefined, but no index reaches it:
        // the largest is 47.
        const __m512i picked = _mm512_permutex2var_epi16(lo, pick, _mm512_castsi256_si512(hi));
        // Only the low 256 bits, the sixteen picked 16-bit samples, are sign-extended to 32 bits
        // and converted.
        return _mm512_cvtepi32_ps(_mm512_cvtepi16_epi32(_mm512_castsi512_si256(picked)));
    }
};

// The last eight columns of a band whose width is not a multiple of 16.
struct HalfLanes {
    // Eight columns per step. HalfLanes has only what ForwardDct8, InverseDct8, ColumnDctOf and
    // ColumnIdctAddOf use; with no Div, ToFloat or Every3rd it cannot serve the row kernels or
    // WienerShrinkOf.
    static constexpr int kWidth = 8;
    using F = __m256;
    using I = __m256i;
    static F Add(F a, F b) { return _mm256_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F Set(float v) { return _mm256_set1_ps(v); }
    static F LoadF(const float* p) { return _mm256_loadu_ps(p); }
    static void StoreF(float* p, F v) { _mm256_storeu_ps(p, v); }
    static I LoadI(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void StoreI(int32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static I RoundToInt(F v) { return _mm256_cvtps_epi32(v); }
    static I AddI(I a, I b) { return _mm256_add_epi32(a, b); }
};

using L = Avx512Lanes;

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

// For count = 40 the sixteen-wide pass does columns 0..31 and returns 32, and the HalfLanes pass
// does 32..39. For count = 32 the second call's loop does not run.
void ColumnDct(const float* plane, ptrdiff_t stride, int count, float* band, ptrdiff_t band_stride) {
    const int c = ColumnDctOf<L>(plane, stride, 0, count, band, band_stride);
    ColumnDctOf<HalfLanes>(plane, stride, c, count, band, band_stride);
}

void RowDct(const float* band, ptrdiff_t band_stride, int count, CoefficientBlock* blocks) {
    int b = 0;
    // Two blocks per iteration while two remain. For count = 5 this takes pairs (0, 1) and (2, 3)
    // and leaves block 4 to the 256-bit tail.
    for (; b + 2 <= count; b += 2) {
        __m512 r[8];
#pragma GCC unroll 8
        // Sixteen consecutive floats of band row i: eight samples of block b, then eight of block
        // b + 1.
        for (int i = 0; i < 8; ++i) r[i] = _mm512_loadu_ps(band + i * band_stride + 8 * b);
        Transpose(r);
        ForwardDct8<L>(r);
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            // The low half of each register is a coefficient row of block b and the high half the
            // same row of block b + 1; the two halves go to each block's own storage.
            _mm256_storeu_ps(blocks[b].v + 8 * i, _mm512_castps512_ps256(r[i]));
            _mm256_storeu_ps(blocks[b + 1].v + 8 * i, _mm512_extractf32x8_ps(r[i], 1));
        }
    }
    // At most one block is left over. It goes through 256-bit registers exactly as in the AVX2
    // variant.
    if (b < count) {
        __m256 r[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) r[i] = _mm256_loadu_ps(band + i * band_stride + 8 * b);
        Transpose(r);
        ForwardDct8<HalfLanes>(r);
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) _mm256_storeu_ps(blocks[b].v + 8 * i, r[i]);
    }
}

// Four sixteen-wide steps cover the 64 coefficients. The compare yields a bit mask, and mask_mov
// puts zero in lanes whose |c| is below threshold while keeping the rest. NaN compares false and
// stays.
void HardThreshold(CoefficientBlock* blocks, int count, float threshold) {
    const __m512 limit = _mm512_set1_ps(threshold);
    const __m512 sign = _mm512_set1_ps(-0.0f);
    for (int b = 0; b < count; ++b) {
        const float dc = blocks[b].v[0];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            const __m512 c = _mm512_loadu_ps(blocks[b].v + 16 * i);
            const __mmask16 small = _mm512_cmp_ps_mask(_mm512_andnot_ps(sign, c), limit, _CMP_LT_OQ);
            _mm512_storeu_ps(blocks[b].v + 16 * i, _mm512_mask_mov_ps(c, small, _mm512_setzero_ps()));
        }
        // The first step also tested v[0]; restoring it keeps the DC coefficient whatever its
        // size.
        blocks[b].v[0] = dc;
    }
}

void WienerShrink(CoefficientBlock* noisy, const CoefficientBlock* pilot, int count, float sigma2) {
    WienerShrinkOf<L>(noisy, pilot, count, sigma2);
}

// Blocks are paired as in RowDct. Block b's coefficient row goes in the low 256 bits and block b +
// 1's in the high, so after InverseDct8 and Transpose each register spans sixteen band samples
// covering both blocks.
void RowIdctAdd(const CoefficientBlock* blocks, int count, float* band, ptrdiff_t band_stride) {
    int b = 0;
    for (; b + 2 <= count; b += 2) {
        __m512 r[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            r[i] = _mm512_insertf32x8(_mm512_castps256_ps512(_mm256_loadu_ps(blocks[b].v + 8 * i)),
                                      _mm256_loadu_ps(blocks[b + 1].v + 8 * i), 1);
        InverseDct8<L>(r);
        Transpose(r);
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            float* row = band + i * band_stride + 8 * b;
            // Adds into the band rather than storing, so earlier contributions at these positions
            // are kept.
            _mm512_storeu_ps(row, _mm512_add_ps(_mm512_loadu_ps(row), r[i]));
        }
    }
    // The odd block left over goes through the 256-bit path.
    if (b < count) {
        __m256 r[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) r[i] = _mm256_loadu_ps(blocks[b].v + 8 * i);
        InverseDct8<HalfLanes>(r);
        Transpose(r);
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            float* row = band + i * band_stride + 8 * b;
            _mm256_storeu_ps(row, _mm256_add_ps(_mm256_loadu_ps(row), r[i]));
        }
    }
}

// As in ColumnDct: sixteen-column steps, then at most one eight-column step for the remainder of a
// multiple-of-8 width.
void ColumnIdctAdd(const float* band, ptrdiff_t band_stride, int count, int32_t* sums, ptrdiff_t stride) {
    const int c = ColumnIdctAddOf<L>(band, band_stride, 0, count, sums, stride);
    ColumnIdctAddOf<HalfLanes>(band, band_stride, c, count, sums, stride);
}

}  // namespace

// Positional initialisation: the order must follow the fields of BlockKernels.
const BlockKernels kAvx512Kernels = {ToBasisRow,    SumsToPlaneRow, FromBasisRow, ColumnDct,    RowDct,
                                     HardThreshold, WienerShrink,   RowIdctAdd,   ColumnIdctAdd};

}  // namespace drovane
