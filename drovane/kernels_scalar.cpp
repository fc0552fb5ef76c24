// The reference kernels: plain loops, one float per lane of the shared
// arithmetic. Every 1-D transform runs down a column, as the vector variants
// run it with a whole row of a band or a block per register.
#include <xmmintrin.h>

#include <cmath>

#include "drovane/kernels.h"
#include "drovane/lane_math.h"

namespace drovane {

namespace {

// Single-float lanes are enough for ForwardDct8, InverseDct8, WienerShrunk, ToBasis and FromBasis.
// There is no kWidth, so the row and column loops below are written out rather than taken from the
// *Of templates.
struct ScalarLanes {
    using F = float;
    static F Add(F a, F b) { return a + b; }
    static F Sub(F a, F b) { return a - b; }
    static F Mul(F a, F b) { return a * b; }
    static F Div(F a, F b) { return a / b; }
    static F Set(float v) { return v; }
};

// To the nearest integer in the MXCSR's mode (the default one in the
// workers: ties to even); out of range gives INT32_MIN, as cvtps2dq does.
int32_t RoundToInt(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }

// Clamps to 16 bits: 40000 gives 32767 and -40000 gives -32768. A value RoundToInt cannot
// represent comes back INT32_MIN and so becomes -32768, as the vector variants' conversions give.
int16_t Saturate16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// Applies a 1-D pass to each column of a row-major 8x8 block. It copies the column out into x,
// transforms it and writes it back, so each element sees the same operations a vector lane does.
template <void (*kPass)(float*)>
void ColumnPasses(float* w) {
    for (int c = 0; c < 8; ++c) {
        float x[8];
        for (int r = 0; r < 8; ++r) x[r] = w[8 * r + c];
        kPass(x);
        for (int r = 0; r < 8; ++r) w[8 * r + c] = x[r];
    }
}

// In place: each element above the diagonal swaps once with its mirror, e.g. (1, 5) with (5, 1);
// the diagonal stays.
void Transpose(float* w) {
    for (int r = 0; r < 8; ++r)
        for (int c = r + 1; c < 8; ++c) {
            const float t = w[8 * r + c];
            w[8 * r + c] = w[8 * c + r];
            w[8 * c + r] = t;
        }
}

// Pixel i's samples are samples[3i] (Y), samples[3i + 1] (Cb) and samples[3i + 2] (Cr). Each is
// widened exactly to float before the basis products.
void ToBasisRow(const int16_t* samples, int count, float* o1, float* o2, float* o3) {
    for (int i = 0; i < count; ++i)
        ToBasis<ScalarLanes>(static_cast<float>(samples[3 * i]), static_cast<float>(samples[3 * i + 1]),
                             static_cast<float>(samples[3 * i + 2]), &o1[i], &o2[i], &o3[i]);
}

// Sums beyond 2^24 in magnitude lose low bits on conversion to float, before the division.
void SumsToPlaneRow(const int32_t* sums, int count, float divisor, float* plane) {
    for (int i = 0; i < count; ++i) plane[i] = static_cast<float>(sums[i]) / divisor;
}

void FromBasisRow(const int32_t* sums1, const int32_t* sums2, const int32_t* sums3, int count, float divisor,
                  int16_t* samples) {
    for (int i = 0; i < count; ++i) {
        float y, cb, cr;
        FromBasis<ScalarLanes>(static_cast<float>(sums1[i]) / divisor, static_cast<float>(sums2[i]) / divisor,
                               static_cast<float>(sums3[i]) / divisor, &y, &cb, &cr);
        // Rounding comes before clamping, so 32767.6 rounds to 32768 and then clamps to 32767.
        samples[3 * i] = Saturate16(RoundToInt(y));
        samples[3 * i + 1] = Saturate16(RoundToInt(cb));
        samples[3 * i + 2] = Saturate16(RoundToInt(cr));
    }
}

// One column at a time, so unlike the vector variants this works for any count, not only multiples
// of 8.
void ColumnDct(const float* plane, ptrdiff_t stride, int count, float* band, ptrdiff_t band_stride) {
    for (int c = 0; c < count; ++c) {
        float x[8];
        for (int r = 0; r < 8; ++r) x[r] = plane[r * stride + c];
        ForwardDct8<ScalarLanes>(x);
        for (int r = 0; r < 8; ++r) band[r * band_stride + c] = x[r];
    }
}

// After the transpose, column j of w is band row j. The column passes therefore transform along
// band rows, and coefficient k of band row j lands at v[8k + j], the layout every vector RowDct
// stores.
void RowDct(const float* band, ptrdiff_t band_stride, int count, CoefficientBlock* blocks) {
    for (int b = 0; b < count; ++b) {
        float* w = blocks[b].v;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) w[8 * r + c] = band[r * band_stride + 8 * b + c];
        Transpose(w);
        ColumnPasses<ForwardDct8<ScalarLanes>>(w);
    }
}

// Starting at index 1 is what keeps the DC coefficient. A NaN fails the comparison and is kept.
void HardThreshold(CoefficientBlock* blocks, int count, float threshold) {
    for (int b = 0; b < count; ++b)
        for (int i = 1; i < 64; ++i)
            if (std::fabs(blocks[b].v[i]) < threshold) blocks[b].v[i] = 0.0f;
}

// Every coefficient, DC included, is shrunk against the one at the same index in the pilot.
void WienerShrink(CoefficientBlock* noisy, const CoefficientBlock* pilot, int count, float sigma2) {
    for (int b = 0; b < count; ++b)
        for (int i = 0; i < 64; ++i) noisy[b].v[i] = WienerShrunk<ScalarLanes>(noisy[b].v[i], pilot[b].v[i], sigma2);
}

// Works on a copy so the const blocks stay untouched. It runs the inverse down each coefficient
// column, then transposes back to band rows before adding into the band.
void RowIdctAdd(const CoefficientBlock* blocks, int count, float* band, ptrdiff_t band_stride) {
    for (int b = 0; b < count; ++b) {
        float w[64];
        for (int i = 0; i < 64; ++i) w[i] = blocks[b].v[i];
        ColumnPasses<InverseDct8<ScalarLanes>>(w);
        Transpose(w);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) band[r * band_stride + 8 * b + c] += w[8 * r + c];
    }
}

void ColumnIdctAdd(const float* band, ptrdiff_t band_stride, int count, int32_t* sums, ptrdiff_t stride) {
    for (int c = 0; c < count; ++c) {
        float x[8];
        for (int r = 0; r < 8; ++r) x[r] = band[r * band_stride + c];
        InverseDct8<ScalarLanes>(x);
        // Going through uint32_t makes the addition modulo 2^32, e.g. INT32_MAX plus 1 gives
        // INT32_MIN, matching the vector integer adds.
        for (int r = 0; r < 8; ++r) {
            int32_t* sum = &sums[r * stride + c];
            // Wraps around like the vector additions instead of overflowing.
            *sum =
                static_cast<int32_t>(static_cast<uint32_t>(*sum) + static_cast<uint32_t>(RoundToInt(x[r] * kSumScale)));
        }
    }
}

}  // namespace

// Positional initialisation: the order must follow the fields of BlockKernels.
const BlockKernels kScalarKernels = {ToBasisRow,    SumsToPlaneRow, FromBasisRow, ColumnDct,    RowDct,
                                     HardThreshold, WienerShrink,   RowIdctAdd,   ColumnIdctAdd};

}  // namespace drovane
