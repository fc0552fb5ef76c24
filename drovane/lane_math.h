// The denoiser's arithmetic written once over "lanes": every kernel variant
// instantiates these templates with its own vector type (a float for the
// reference, __m128, __m256 or __m512 for the others), so that each lane sees
// the same single-precision operations in the same order. Products that are
// added are separate operations: no fused multiply-add can enter.
//
// A lanes type L provides the type F and Add, Sub, Mul, Set (broadcast).
// Internal linkage on purpose: each variant is compiled with its own
// instruction set and must keep its own copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drovane/block.h"
#include "drovane/transform_constants.h"

namespace drovane {
namespace {

// The 8-point forward DCT on x[0..7], in place: even part from the sums,
// odd part from the differences of mirrored pairs.
template <typename L>
[[gnu::always_inline]] inline void ForwardDct8(typename L::F* x) {
    using F = typename L::F;
    const F c1 = L::Set(kDctC1), c2 = L::Set(kDctC2), c3 = L::Set(kDctC3), c4 = L::Set(kDctC4);
    const F c5 = L::Set(kDctC5), c6 = L::Set(kDctC6), c7 = L::Set(kDctC7);
    const F s0 = L::Add(x[0], x[7]), d0 = L::Sub(x[0], x[7]);
    const F s1 = L::Add(x[1], x[6]), d1 = L::Sub(x[1], x[6]);
    const F s2 = L::Add(x[2], x[5]), d2 = L::Sub(x[2], x[5]);
    const F s3 = L::Add(x[3], x[4]), d3 = L::Sub(x[3], x[4]);
    const F ee0 = L::Add(s0, s3), ee1 = L::Add(s1, s2);
    const F eo0 = L::Sub(s0, s3), eo1 = L::Sub(s1, s2);
    x[0] = L::Mul(L::Add(ee0, ee1), c4);
    x[4] = L::Mul(L::Sub(ee0, ee1), c4);
    x[2] = L::Add(L::Mul(eo0, c2), L::Mul(eo1, c6));
    x[6] = L::Sub(L::Mul(eo0, c6), L::Mul(eo1, c2));
    x[1] = L::Add(L::Add(L::Add(L::Mul(d0, c1), L::Mul(d1, c3)), L::Mul(d2, c5)), L::Mul(d3, c7));
    x[3] = L::Sub(L::Sub(L::Sub(L::Mul(d0, c3), L::Mul(d1, c7)), L::Mul(d2, c1)), L::Mul(d3, c5));
    x[5] = L::Add(L::Add(L::Sub(L::Mul(d0, c5), L::Mul(d1, c1)), L::Mul(d2, c7)), L::Mul(d3, c3));
    x[7] = L::Sub(L::Add(L::Sub(L::Mul(d0, c7), L::Mul(d1, c5)), L::Mul(d2, c3)), L::Mul(d3, c1));
}

// The 8-point inverse DCT on x[0..7], in place: the transpose of the above.
template <typename L>
[[gnu::always_inline]] inline void InverseDct8(typename L::F* x) {
    using F = typename L::F;
    const F c1 = L::Set(kDctC1), c2 = L::Set(kDctC2), c3 = L::Set(kDctC3), c4 = L::Set(kDctC4);
    const F c5 = L::Set(kDctC5), c6 = L::Set(kDctC6), c7 = L::Set(kDctC7);
    const F t0 = L::Mul(L::Add(x[0], x[4]), c4), t1 = L::Mul(L::Sub(x[0], x[4]), c4);
    const F t2 = L::Add(L::Mul(x[2], c2), L::Mul(x[6], c6));
    const F t3 = L::Sub(L::Mul(x[2], c6), L::Mul(x[6], c2));
    const F e0 = L::Add(t0, t2), e3 = L::Sub(t0, t2), e1 = L::Add(t1, t3), e2 = L::Sub(t1, t3);
    const F o0 = L::Add(L::Add(L::Add(L::Mul(x[1], c1), L::Mul(x[3], c3)), L::Mul(x[5], c5)), L::Mul(x[7], c7));
    const F o1 = L::Sub(L::Sub(L::Sub(L::Mul(x[1], c3), L::Mul(x[3], c7)), L::Mul(x[5], c1)), L::Mul(x[7], c5));
    const F o2 = L::Add(L::Add(L::Sub(L::Mul(x[1], c5), L::Mul(x[3], c1)), L::Mul(x[5], c7)), L::Mul(x[7], c3));
    const F o3 = L::Sub(L::Add(L::Sub(L::Mul(x[1], c7), L::Mul(x[3], c5)), L::Mul(x[5], c3)), L::Mul(x[7], c1));
    x[0] = L::Add(e0, o0);
    x[7] = L::Sub(e0, o0);
    x[1] = L::Add(e1, o1);
    x[6] = L::Sub(e1, o1);
    x[2] = L::Add(e2, o2);
    x[5] = L::Sub(e2, o2);
    x[3] = L::Add(e3, o3);
    x[4] = L::Sub(e3, o3);
}

// Wiener gain applied to a noisy coefficient n with pilot coefficient p:
// n * p^2 / (p^2 + sigma^2).
template <typename L>
[[gnu::always_inline]] inline typename L::F WienerShrunk(typename L::F n, typename L::F p, typename L::F sigma2) {
    const typename L::F p2 = L::Mul(p, p);
    return L::Mul(n, L::Div(p2, L::Add(p2, sigma2)));
}

// The opponent planes of one pixel from its host samples (as floats).
template <typename L>
[[gnu::always_inline]] inline void ToBasis(typename L::F y, typename L::F cb, typename L::F cr, typename L::F* o1,
                                           typename L::F* o2, typename L::F* o3) {
    *o1 = L::Add(L::Add(L::Mul(y, L::Set(kBasisY1)), L::Mul(cb, L::Set(kBasisCb1))), L::Mul(cr, L::Set(kBasisCr1)));
    *o2 = L::Add(L::Mul(cb, L::Set(kBasisCb2)), L::Mul(cr, L::Set(kBasisCr2)));
    *o3 = L::Add(L::Mul(cb, L::Set(kBasisCb3)), L::Mul(cr, L::Set(kBasisCr3)));
}

// The host samples (before rounding) of one pixel from its opponent planes.
template <typename L>
[[gnu::always_inline]] inline void FromBasis(typename L::F o1, typename L::F o2, typename L::F o3, typename L::F* y,
                                             typename L::F* cb, typename L::F* cr) {
    *y = L::Add(L::Add(L::Mul(o1, L::Set(kY1)), L::Mul(o2, L::Set(kY2))), L::Mul(o3, L::Set(kY3)));
    *cb = L::Add(L::Mul(o2, L::Set(kCb2)), L::Mul(o3, L::Set(kCb3)));
    *cr = L::Add(L::Mul(o2, L::Set(kCr2)), L::Mul(o3, L::Set(kCr3)));
}

// The row kernels over any lane width W = L::kWidth. Whole groups of W
// pixels go straight into registers; the last group is gathered into
// W-wide staging arrays (zero-filled) and only its pixels are written out.
// L also provides I (W 32-bit integers), LoadF, StoreF, LoadI, StoreI,
// ToFloat (rounded in the MXCSR's mode), RoundToInt (likewise; INT32_MIN
// out of range) and Every3rd (the floats of samples p[k], p[k + 3], ...,
// reading no sample past p[3W - 1]).
template <typename L>
inline void ToBasisRowOf(const int16_t* samples, int count, float* o1, float* o2, float* o3) {
    constexpr int W = L::kWidth;
    int i = 0;
    for (; i + W <= count; i += W) {
        const int16_t* p = samples + 3 * i;
        typename L::F v1, v2, v3;
        ToBasis<L>(L::Every3rd(p, 0), L::Every3rd(p, 1), L::Every3rd(p, 2), &v1, &v2, &v3);
        L::StoreF(o1 + i, v1);
        L::StoreF(o2 + i, v2);
        L::StoreF(o3 + i, v3);
    }
    if (i == count) return;
    const int n = count - i;
    alignas(64) float y[W] = {}, cb[W] = {}, cr[W] = {};
    for (int j = 0; j < n; ++j) {
        y[j] = static_cast<float>(samples[3 * (i + j)]);
        cb[j] = static_cast<float>(samples[3 * (i + j) + 1]);
        cr[j] = static_cast<float>(samples[3 * (i + j) + 2]);
    }
    typename L::F v1, v2, v3;
    ToBasis<L>(L::LoadF(y), L::LoadF(cb), L::LoadF(cr), &v1, &v2, &v3);
    L::StoreF(y, v1);
    L::StoreF(cb, v2);
    L::StoreF(cr, v3);
    for (int j = 0; j < n; ++j) {
        o1[i + j] = y[j];
        o2[i + j] = cb[j];
        o3[i + j] = cr[j];
    }
}

template <typename L>
inline void SumsToPlaneRowOf(const int32_t* sums, int count, float divisor, float* plane) {
    constexpr int W = L::kWidth;
    const typename L::F d = L::Set(divisor);
    int i = 0;
    for (; i + W <= count; i += W) L::StoreF(plane + i, L::Div(L::ToFloat(L::LoadI(sums + i)), d));
    if (i == count) return;
    alignas(64) int32_t in[W] = {};
    alignas(64) float out[W];
    for (int j = 0; i + j < count; ++j) in[j] = sums[i + j];
    L::StoreF(out, L::Div(L::ToFloat(L::LoadI(in)), d));
    for (int j = 0; i + j < count; ++j) plane[i + j] = out[j];
}

inline int16_t SaturateTo16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

template <typename L>
inline void FromBasisRowOf(const int32_t* sums1, const int32_t* sums2, const int32_t* sums3, int count, float divisor,
                           int16_t* samples) {
    constexpr int W = L::kWidth;
    const typename L::F d = L::Set(divisor);
    for (int i = 0; i < count; i += W) {
        const int n = count - i < W ? count - i : W;
        alignas(64) int32_t a[W] = {}, b[W] = {}, c[W] = {};
        typename L::I s1, s2, s3;
        if (n == W) {
            s1 = L::LoadI(sums1 + i);
            s2 = L::LoadI(sums2 + i);
            s3 = L::LoadI(sums3 + i);
        } else {
            for (int j = 0; j < n; ++j) {
                a[j] = sums1[i + j];
                b[j] = sums2[i + j];
                c[j] = sums3[i + j];
            }
            s1 = L::LoadI(a);
            s2 = L::LoadI(b);
            s3 = L::LoadI(c);
        }
        typename L::F y, cb, cr;
        FromBasis<L>(L::Div(L::ToFloat(s1), d), L::Div(L::ToFloat(s2), d), L::Div(L::ToFloat(s3), d), &y, &cb, &cr);
        L::StoreI(a, L::RoundToInt(y));
        L::StoreI(b, L::RoundToInt(cb));
        L::StoreI(c, L::RoundToInt(cr));
        for (int j = 0; j < n; ++j) {
            samples[3 * (i + j)] = SaturateTo16(a[j]);
            samples[3 * (i + j) + 1] = SaturateTo16(b[j]);
            samples[3 * (i + j) + 2] = SaturateTo16(c[j]);
        }
    }
}

// The column and shrink kernels over any lane width W = L::kWidth, for the
// columns [begin, end) of a band (W at a time; the band's width is a
// multiple of 8, so a variant wider than that finishes with a narrower L).
// They return the first column not done. L also provides AddI.
template <typename L>
inline int ColumnDctOf(const float* plane, ptrdiff_t stride, int begin, int end, float* band, ptrdiff_t band_stride) {
    constexpr int W = L::kWidth;
    int c = begin;
    for (; c + W <= end; c += W) {
        typename L::F r[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) r[i] = L::LoadF(plane + i * stride + c);
        ForwardDct8<L>(r);
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) L::StoreF(band + i * band_stride + c, r[i]);
    }
    return c;
}

template <typename L>
inline int ColumnIdctAddOf(const float* band, ptrdiff_t band_stride, int begin, int end, int32_t* sums,
                           ptrdiff_t stride) {
    constexpr int W = L::kWidth;
    const typename L::F scale = L::Set(kSumScale);
    int c = begin;
    for (; c + W <= end; c += W) {
        typename L::F r[8];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) r[i] = L::LoadF(band + i * band_stride + c);
        InverseDct8<L>(r);
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            int32_t* row = sums + i * stride + c;
            L::StoreI(row, L::AddI(L::LoadI(row), L::RoundToInt(L::Mul(r[i], scale))));
        }
    }
    return c;
}

// Every coefficient of `count` blocks shrunk against its pilot.
template <typename L>
inline void WienerShrinkOf(CoefficientBlock* noisy, const CoefficientBlock* pilot, int count, float sigma2) {
    constexpr int W = L::kWidth;
    const typename L::F s2 = L::Set(sigma2);
    for (int b = 0; b < count; ++b) {
#pragma GCC unroll 16
        for (int i = 0; i < 64; i += W)
            L::StoreF(noisy[b].v + i, WienerShrunk<L>(L::LoadF(noisy[b].v + i), L::LoadF(pilot[b].v + i), s2));
    }
}

}  // namespace
}  // namespace drovane
