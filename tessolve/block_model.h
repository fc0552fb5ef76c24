// Building blocks shared by every block-kernel variant: the scalar kernels
// (the reference itself, and the path a vector kernel leaves a rare input
// to), the transforms' flow graphs for any vector lane type, and the split
// of a shift weight that lets the weighted term be formed in 16 bits. The
// scalar transforms (wht.cpp, dct.cpp) are written on their own, so that a
// fault in these flow graphs cannot hide in the reference as well.
//
// Everything here has internal linkage on purpose: each kernel variant is
// compiled with its own instruction set, and a shared inline function must
// not be merged across them (the linker could otherwise keep an AVX2 copy
// for the baseline code).
#pragma once

#include <xmmintrin.h>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "tessolve/block_kernels.h"
#include "tessolve/dct_constants.h"

namespace tessolve {
namespace {

inline void LoadBlockScalar(const int16_t* samples, ptrdiff_t row_stride, Block8x8* y, Block8x8* cb, Block8x8* cr) {
    for (int r = 0; r < 8; ++r) {
        const int16_t* row = samples + r * row_stride;
        for (int c = 0; c < 8; ++c) {
            y->v[8 * r + c] = row[3 * c];
            cb->v[8 * r + c] = row[3 * c + 1];
            cr->v[8 * r + c] = row[3 * c + 2];
        }
    }
}

inline void ShrinkBlockScalar(Block8x8* block, const ShrinkLookup& lookup) {
    // Element 0 is the DC coefficient and is never shrunk.
    for (int i = 1; i < 64; ++i) block->v[i] = ShrunkCoefficient(lookup, block->v[i]);
}

inline void AccumulateBlockScalar(const Block8x8* y, const Block8x8* cb, const Block8x8* cr, int16_t* samples,
                                  ptrdiff_t row_stride, int32_t weight) {
    for (int r = 0; r < 8; ++r) {
        int16_t* row = samples + r * row_stride;
        for (int c = 0; c < 8; ++c) {
            row[3 * c] = AccumulateTerm(row[3 * c], y->v[8 * r + c], weight);
            row[3 * c + 1] = AccumulateTerm(row[3 * c + 1], cb->v[8 * r + c], weight);
            row[3 * c + 2] = AccumulateTerm(row[3 * c + 2], cr->v[8 * r + c], weight);
        }
    }
}

inline void AccumulateRowScalar(const int16_t* source, int16_t* samples, int count, int32_t weight) {
    for (int i = 0; i < count; ++i) samples[i] = AccumulateTerm(samples[i], source[i], weight);
}

// Workers walk a block row left to right, with eight image rows of input
// and as many of output in flight, more streams than the hardware
// prefetcher follows: each row asks for the samples of the block eight to
// the right. A prefetch never faults, past a row's end neither.
inline void PrefetchAhead(const int16_t* row) {
    constexpr ptrdiff_t kAhead = 8 * 24;  // eight blocks of 8 pixels, 3 samples each
    _mm_prefetch(reinterpret_cast<const char*>(row + kAhead), _MM_HINT_T0);
}

// --- A block row from the single-block kernels --------------------------------
//
// What a block row is: the single-block kernels one after the other on each
// block. The reference runs it with its own kernels; a variant without a row
// kernel of its own runs it with its kernels, called directly.
template <auto kLoad, auto kWht, auto kForward, auto kInverse, auto kShrink, auto kAccumulate>
inline void BlockRowOf(const int16_t* source, int16_t* sums, ptrdiff_t row_stride, int32_t blocks,
                       BlockTransform transform, const ShrinkLookup& lookup, int32_t weight) {
    const bool wht = transform == BlockTransform::kWht;
    Block8x8 p[3];
    for (int32_t b = 0; b < blocks; ++b) {
        const ptrdiff_t at = 24 * static_cast<ptrdiff_t>(b);  // 8 pixels of 3 samples
        kLoad(source + at, row_stride, &p[0], &p[1], &p[2]);
        if (wht)
            kWht(&p[0], &p[1], &p[2]);
        else
            kForward(&p[0], &p[1], &p[2]);
        for (Block8x8& plane : p) kShrink(&plane, lookup);
        if (wht)
            kWht(&p[0], &p[1], &p[2]);
        else
            kInverse(&p[0], &p[1], &p[2]);
        kAccumulate(&p[0], &p[1], &p[2], sums + at, row_stride, weight);
    }
}

// --- Flow graphs ------------------------------------------------------------
//
// `L` supplies the lane type and its operations: L::Int with AddI and SubI
// (exact 32-bit integer lanes), L::Float with Add, Sub and Mul (one rounded
// single-precision operation per lane) and L::Constant (a float, given by
// its bit pattern, in every lane). Each vector lane runs the very flow graph
// of the scalar transforms, statement by statement, on its own column.

// The sequency-ordered Walsh-Hadamard butterfly on x[0..7].
template <typename L>
[[gnu::always_inline]] inline void WhtButterfly8(typename L::Int* x) {
    const auto a0 = L::AddI(x[0], x[1]), a1 = L::SubI(x[0], x[1]);
    const auto a2 = L::AddI(x[2], x[3]), a3 = L::SubI(x[2], x[3]);
    const auto a4 = L::AddI(x[4], x[5]), a5 = L::SubI(x[4], x[5]);
    const auto a6 = L::AddI(x[6], x[7]), a7 = L::SubI(x[6], x[7]);

    const auto b0 = L::AddI(a0, a2), b1 = L::SubI(a0, a2);
    const auto b2 = L::AddI(a1, a3), b3 = L::SubI(a1, a3);
    const auto b4 = L::AddI(a4, a6), b5 = L::SubI(a4, a6);
    const auto b6 = L::AddI(a5, a7), b7 = L::SubI(a5, a7);

    x[0] = L::AddI(b0, b4);
    x[1] = L::SubI(b0, b4);
    x[2] = L::SubI(b1, b5);
    x[3] = L::AddI(b1, b5);
    x[4] = L::AddI(b3, b7);
    x[5] = L::SubI(b3, b7);
    x[6] = L::SubI(b2, b6);
    x[7] = L::AddI(b2, b6);
}

// Forward DCT flow graph on x[0..7], in place.
template <typename L>
[[gnu::always_inline]] inline void DctForward8(typename L::Float* x) {
    const auto c1 = L::Constant(kDctC1Bits), c2 = L::Constant(kDctC2Bits), c3 = L::Constant(kDctC3Bits);
    const auto c4 = L::Constant(kDctC4Bits), c5 = L::Constant(kDctC5Bits), c6 = L::Constant(kDctC6Bits);
    const auto c7 = L::Constant(kDctC7Bits), r = L::Constant(kDctRBits);

    const auto s07 = L::Add(x[0], x[7]), d07 = L::Sub(x[0], x[7]);
    const auto s16 = L::Add(x[1], x[6]), d16 = L::Sub(x[1], x[6]);
    const auto s25 = L::Add(x[2], x[5]), d25 = L::Sub(x[2], x[5]);
    const auto s34 = L::Add(x[3], x[4]), d34 = L::Sub(x[3], x[4]);

    const auto e0 = L::Add(s16, s25);
    const auto e1 = L::Sub(s25, s16);
    const auto e2 = L::Add(s07, s34);
    const auto e3 = L::Sub(s07, s34);
    const auto sum_e = L::Add(e2, e0);
    const auto diff_e = L::Sub(e2, e0);
    const auto e3c2 = L::Mul(e3, c2), e1c6 = L::Mul(e1, c6);
    const auto e1c2 = L::Mul(e1, c2), e3c6 = L::Mul(e3, c6);

    const auto sum_d = L::Add(d25, d16);
    const auto diff_d = L::Sub(d25, d16);
    const auto g0 = L::Mul(sum_d, r);
    const auto g1 = L::Mul(diff_d, r);
    const auto h0 = L::Add(d07, g0);
    const auto h3 = L::Sub(d07, g0);
    const auto h1 = L::Add(g1, d34);
    const auto h2 = L::Sub(g1, d34);
    const auto h0c1 = L::Mul(h0, c1), h2c7 = L::Mul(h2, c7);
    const auto h2c1 = L::Mul(h2, c1), h0c7 = L::Mul(h0, c7);
    const auto h3c3 = L::Mul(h3, c3), h1c5 = L::Mul(h1, c5);
    const auto h1c3 = L::Mul(h1, c3), h3c5 = L::Mul(h3, c5);

    x[0] = L::Mul(sum_e, c4);
    x[4] = L::Mul(diff_e, c4);
    x[2] = L::Sub(e3c2, e1c6);
    x[6] = L::Add(e1c2, e3c6);
    x[1] = L::Sub(h0c1, h2c7);
    x[7] = L::Add(h2c1, h0c7);
    x[3] = L::Sub(h3c3, h1c5);
    x[5] = L::Add(h1c3, h3c5);
}

// Inverse DCT flow graph, the transpose of the forward one, in place.
template <typename L>
[[gnu::always_inline]] inline void DctInverse8(typename L::Float* x) {
    const auto c1 = L::Constant(kDctC1Bits), c2 = L::Constant(kDctC2Bits), c3 = L::Constant(kDctC3Bits);
    const auto c4 = L::Constant(kDctC4Bits), c5 = L::Constant(kDctC5Bits), c6 = L::Constant(kDctC6Bits);
    const auto c7 = L::Constant(kDctC7Bits), r = L::Constant(kDctRBits);

    const auto x1c1 = L::Mul(x[1], c1), x7c7 = L::Mul(x[7], c7);
    const auto x7c1 = L::Mul(x[7], c1), x1c7 = L::Mul(x[1], c7);
    const auto x3c3 = L::Mul(x[3], c3), x5c5 = L::Mul(x[5], c5);
    const auto x5c3 = L::Mul(x[5], c3), x3c5 = L::Mul(x[3], c5);
    const auto p0 = L::Add(x1c1, x7c7);
    const auto p1 = L::Sub(x7c1, x1c7);
    const auto p2 = L::Add(x3c3, x5c5);
    const auto p3 = L::Sub(x5c3, x3c5);

    const auto q0 = L::Add(p3, p1);
    const auto q1 = L::Sub(p0, p2);
    const auto q2 = L::Add(p0, p2);
    const auto q3 = L::Sub(p3, p1);
    const auto sum_q = L::Add(q1, q0);
    const auto diff_q = L::Sub(q1, q0);
    const auto r0 = L::Mul(sum_q, r);
    const auto r1 = L::Mul(diff_q, r);

    const auto x2c2 = L::Mul(x[2], c2), x6c6 = L::Mul(x[6], c6);
    const auto x6c2 = L::Mul(x[6], c2), x2c6 = L::Mul(x[2], c6);
    const auto t0 = L::Add(x2c2, x6c6);
    const auto t1 = L::Sub(x6c2, x2c6);
    const auto sum_x = L::Add(x[0], x[4]);
    const auto diff_x = L::Sub(x[0], x[4]);
    const auto u0 = L::Mul(sum_x, c4);
    const auto u1 = L::Mul(diff_x, c4);

    const auto w0 = L::Add(u0, t0);
    const auto w3 = L::Sub(u0, t0);
    const auto w1 = L::Add(u1, t1);
    const auto w2 = L::Sub(u1, t1);

    x[0] = L::Add(w0, q2);
    x[7] = L::Sub(w0, q2);
    x[1] = L::Add(w2, r1);
    x[6] = L::Sub(w2, r1);
    x[2] = L::Add(w1, r0);
    x[5] = L::Sub(w1, r0);
    x[3] = L::Add(w3, q3);
    x[4] = L::Sub(w3, q3);
}

// --- Shrinking by arithmetic ------------------------------------------------
//
// ShrinkArithmetic's rule on one vector of coefficients. `L` supplies, on
// L::Int, AddI, SubI, And, AndNot (~a & b), Or, Xor, CmpGt (all ones where
// a > b), ShiftRight31 (arithmetic) and, for the garrote, ToFloat, MaxF,
// Div and Truncate (toward zero) with L::Float. `k` holds the rule's
// constants in every lane.
template <typename L>
struct ShrinkConstants {
    typename L::Int keep_below;  // keep_from - 1
    typename L::Int zero_to;
    typename L::Int strength;
    typename L::Int one;
    typename L::Float dividend;
    typename L::Float float_one;
};

template <typename L>
inline ShrinkConstants<L> ShrinkConstantsOf(const ShrinkArithmetic& rule) {
    return {L::Broadcast(rule.keep_from - 1),     L::Broadcast(rule.zero_to),
            L::Broadcast(rule.strength),          L::Broadcast(1),
            L::BroadcastF(rule.garrote_dividend), L::BroadcastF(1.0f)};
}

template <ShrinkForm kForm, typename L>
inline typename L::Int ShrinkLanes(typename L::Int c, const ShrinkConstants<L>& k) {
    static_assert(kForm != kShrinkByTable, "the table is read instead");
    const auto sign = L::ShiftRight31(c);
    const auto a = L::SubI(L::Xor(c, sign), sign);
    typename L::Int m;
    if constexpr (kForm == kShrinkSoft) {
        m = L::SubI(a, k.strength);
    } else {
        // A magnitude of 0 is zeroed or kept below; dividing it by 1 instead
        // only keeps the division-by-zero flag down.
        const auto q = L::Div(k.dividend, L::MaxF(L::ToFloat(a), k.float_one));
        m = L::SubI(L::SubI(a, L::Truncate(q)), k.one);
    }
    m = L::And(m, L::CmpGt(a, k.zero_to));
    const auto keep = L::CmpGt(a, k.keep_below);
    m = L::Or(L::And(keep, a), L::AndNot(keep, m));
    return L::SubI(L::Xor(m, sign), sign);
}

// --- Weighted terms in 16 bits ----------------------------------------------
//
// Write the weight as 65536 * high + low with low a signed 16-bit value.
// For a limited v (-32768..32767) the term floor(v * weight / 65536) is then
// high * v + floor(v * low / 65536), and the last part is exactly the high
// half of the signed 16-bit product v * low (pmulhw). For high 0 or 1 the
// saturated sum sample + term can be formed in 16-bit lanes:
//   high 0: the term is the product's high half; it fits 16 bits.
//   high 1, low <= 0 (weights 32768..65536): v and the high half have
//     opposite signs and the half is at most |v| / 2, so the term v + half
//     lies between 0 and v and fits 16 bits.
//   high 1, low > 0 (weights 65537..98303): the term may leave 16 bits
//     (-32768 * 65537 / 65536 floors to -32769), but v and the high half
//     have the same sign, and adding two values of one sign with saturation
//     after each step saturates exactly as the whole sum does.
// Any other weight takes the scalar kernels.
enum class TermForm { kHighZero, kHighOneLowNotPositive, kHighOneLowPositive, kScalar };

struct TermWeight {
    TermForm form;
    int16_t low;
};

inline TermWeight TermWeightOf(int32_t weight) {
    const auto low = static_cast<int16_t>(weight);  // the weight modulo 65536, as a signed value
    const int64_t high = (static_cast<int64_t>(weight) - low) / 65536;
    if (high == 0) return {TermForm::kHighZero, low};
    if (high == 1) return {low <= 0 ? TermForm::kHighOneLowNotPositive : TermForm::kHighOneLowPositive, low};
    return {TermForm::kScalar, low};
}

// Runs `vector(form)` with the weight's form as a compile-time constant
// (std::integral_constant<TermForm, ...>), or `scalar()` for a weight that
// no vector formulation handles exactly.
template <typename Vector, typename Scalar>
inline void WithTermForm(int32_t weight, Vector vector, Scalar scalar) {
    switch (TermWeightOf(weight).form) {
        case TermForm::kHighZero: vector(std::integral_constant<TermForm, TermForm::kHighZero>{}); return;
        case TermForm::kHighOneLowNotPositive:
            vector(std::integral_constant<TermForm, TermForm::kHighOneLowNotPositive>{});
            return;
        case TermForm::kHighOneLowPositive:
            vector(std::integral_constant<TermForm, TermForm::kHighOneLowPositive>{});
            return;
        case TermForm::kScalar: scalar(); return;
    }
}

// sample + term, saturated, for eight or sixteen 16-bit lanes; `L` supplies
// AddS16 (saturating), Add16 (wrapping) and MulHi16 on L::Int. `low` holds
// the weight's low part in every lane.
template <TermForm kForm, typename L>
inline typename L::Int AddWeightedTerms(typename L::Int sample, typename L::Int v, typename L::Int low) {
    static_assert(kForm != TermForm::kScalar, "that weight takes the scalar kernels");
    const auto half = L::MulHi16(v, low);
    if constexpr (kForm == TermForm::kHighZero)
        return L::AddS16(sample, half);
    else if constexpr (kForm == TermForm::kHighOneLowNotPositive)
        return L::AddS16(sample, L::Add16(v, half));
    else
        return L::AddS16(L::AddS16(sample, v), half);
}

}  // namespace
}  // namespace tessolve
