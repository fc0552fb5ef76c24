// AVX2 kernels: a whole block row per vector. A transform runs its flow
// graph down the columns, transposes the block, runs it along the rows and
// transposes back. Pixels are split into planes and merged back with lane
// blends and permutes; the shrink computes the table's entries by the rule's
// arithmetic, or fetches them with gathers where that is not available. There
// is no fused multiply-add here: every product is rounded on its own, as in
// the scalar flow graphs.
//
// The loops over a block's eight rows are unrolled by pragma: left rolled,
// GCC turns some of them into copies through the stack, which stall the
// vector loads that follow and cost more than the transform itself.
#include <immintrin.h>

#include "frame/transpose8x8_avx.h"
#include "tessolve/block_kernels.h"
#include "tessolve/block_model.h"

namespace tessolve {
namespace {

using pluginkit::Transpose;

struct Avx2Lanes {
    using Int = __m256i;
    using Float = __m256;
    static Int AddI(Int a, Int b) { return _mm256_add_epi32(a, b); }
    static Int SubI(Int a, Int b) { return _mm256_sub_epi32(a, b); }
    static Float Add(Float a, Float b) { return _mm256_add_ps(a, b); }
    static Float Sub(Float a, Float b) { return _mm256_sub_ps(a, b); }
    static Float Mul(Float a, Float b) { return _mm256_mul_ps(a, b); }
    static Float Constant(uint32_t bits) { return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int32_t>(bits))); }
    static Int AddS16(Int a, Int b) { return _mm256_adds_epi16(a, b); }
    static Int Add16(Int a, Int b) { return _mm256_add_epi16(a, b); }
    static Int MulHi16(Int a, Int b) { return _mm256_mulhi_epi16(a, b); }
    static Int And(Int a, Int b) { return _mm256_and_si256(a, b); }
    static Int AndNot(Int a, Int b) { return _mm256_andnot_si256(a, b); }
    static Int Or(Int a, Int b) { return _mm256_or_si256(a, b); }
    static Int Xor(Int a, Int b) { return _mm256_xor_si256(a, b); }
    static Int CmpGt(Int a, Int b) { return _mm256_cmpgt_epi32(a, b); }
    static Int ShiftRight31(Int a) { return _mm256_srai_epi32(a, 31); }
    static Int Broadcast(int32_t v) { return _mm256_set1_epi32(v); }
    static Float BroadcastF(float v) { return _mm256_set1_ps(v); }
    static Float ToFloat(Int a) { return _mm256_cvtepi32_ps(a); }
    static Float MaxF(Float a, Float b) { return _mm256_max_ps(a, b); }
    static Float Div(Float a, Float b) { return _mm256_div_ps(a, b); }
    static Int Truncate(Float a) { return _mm256_cvttps_epi32(a); }
};

// Eight 16-bit lanes, for the samples left after the last sixteen.
struct HalfLanes {
    using Int = __m128i;
    static Int AddS16(Int a, Int b) { return _mm_adds_epi16(a, b); }
    static Int Add16(Int a, Int b) { return _mm_add_epi16(a, b); }
    static Int MulHi16(Int a, Int b) { return _mm_mulhi_epi16(a, b); }
};

// Only unaligned moves: blocks are 16-byte aligned, and 32-bit Windows keeps
// the stack no more than that.
__m256i Load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
void Store(int32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
__m256i Load16(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
void Store16(int16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
__m128i Load8(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store8(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Blend masks of the 32-bit lanes 0, 3, 6 / 1, 4, 7 / 2, 5: the positions of
// one plane's values among 8 interleaved samples.
constexpr int kLanes036 = 0x49;
constexpr int kLanes147 = 0x92;
constexpr int kLanes25 = 0x24;

__m256i Permute(__m256i v, int i0, int i1, int i2, int i3, int i4, int i5, int i6, int i7) {
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(i0, i1, i2, i3, i4, i5, i6, i7));
}

void LoadBlock(const int16_t* samples, ptrdiff_t row_stride, Block8x8* y, Block8x8* cb, Block8x8* cr) {
    for (int r = 0; r < 8; ++r) {
        const int16_t* row = samples + r * row_stride;
        PrefetchAhead(row);
        // Samples s0..s7, s8..s15 and s16..s23, widened.
        const __m256i w0 = _mm256_cvtepi16_epi32(Load8(row));
        const __m256i w1 = _mm256_cvtepi16_epi32(Load8(row + 8));
        const __m256i w2 = _mm256_cvtepi16_epi32(Load8(row + 16));
        // Y: s0 s9 s18 s3 s12 s21 s6 s15, that is Y0 Y3 Y6 Y1 Y4 Y7 Y2 Y5.
        const __m256i py = _mm256_blend_epi32(_mm256_blend_epi32(w0, w1, kLanes147), w2, kLanes25);
        // Cb: s16 s1 s10 s19 s4 s13 s22 s7, that is Cb5 Cb0 Cb3 Cb6 Cb1 Cb4 Cb7 Cb2.
        const __m256i pcb = _mm256_blend_epi32(_mm256_blend_epi32(w0, w1, kLanes25), w2, kLanes036);
        // Cr: s8 s17 s2 s11 s20 s5 s14 s23, that is Cr2 Cr5 Cr0 Cr3 Cr6 Cr1 Cr4 Cr7.
        const __m256i pcr = _mm256_blend_epi32(_mm256_blend_epi32(w0, w1, kLanes036), w2, kLanes147);
        Store(y->v + 8 * r, Permute(py, 0, 3, 6, 1, 4, 7, 2, 5));
        Store(cb->v + 8 * r, Permute(pcb, 1, 4, 7, 2, 5, 0, 3, 6));
        Store(cr->v + 8 * r, Permute(pcr, 2, 5, 0, 3, 6, 1, 4, 7));
    }
}

void Wht8x8(Block8x8* block) {
    __m256i m[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) m[r] = Load(block->v + 8 * r);
    WhtButterfly8<Avx2Lanes>(m);
    Transpose(m);
    WhtButterfly8<Avx2Lanes>(m);
    Transpose(m);
    // One scaling shift on the finished two-dimensional sums.
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) Store(block->v + 8 * r, _mm256_srai_epi32(m[r], 3));
}

void WhtYCbCr(Block8x8* y, Block8x8* cb, Block8x8* cr) {
    Wht8x8(y);
    Wht8x8(cb);
    Wht8x8(cr);
}

// Columns first, then rows; the conversions to and from integers round in
// the MXCSR's mode, as the scalar conversions do.
template <void (*kFlow)(__m256*)>
void Dct8x8(Block8x8* block) {
    __m256 m[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) m[r] = _mm256_cvtepi32_ps(Load(block->v + 8 * r));
    kFlow(m);
    Transpose(m);
    kFlow(m);
    Transpose(m);
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) Store(block->v + 8 * r, _mm256_cvtps_epi32(m[r]));
}

void ForwardDctYCbCr(Block8x8* y, Block8x8* cb, Block8x8* cr) {
    Dct8x8<DctForward8<Avx2Lanes>>(y);
    Dct8x8<DctForward8<Avx2Lanes>>(cb);
    Dct8x8<DctForward8<Avx2Lanes>>(cr);
}

void InverseDctYCbCr(Block8x8* y, Block8x8* cb, Block8x8* cr) {
    Dct8x8<DctInverse8<Avx2Lanes>>(y);
    Dct8x8<DctInverse8<Avx2Lanes>>(cb);
    Dct8x8<DctInverse8<Avx2Lanes>>(cr);
}

void ShrinkBlock(Block8x8* block, const ShrinkLookup& lookup) {
    const __m256i above = _mm256_set1_epi32(kShrinkTableReach), below = _mm256_set1_epi32(-kShrinkTableReach);
    const __m256i zero = _mm256_setzero_si256();
    __m256i c[8];
    __m256i outside = zero;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        c[i] = Load(block->v + 8 * i);
        outside =
            _mm256_or_si256(outside, _mm256_or_si256(_mm256_cmpgt_epi32(c[i], above), _mm256_cmpgt_epi32(below, c[i])));
        // The DC coefficient (lane 0 of the first row) is never shrunk.
        if (i == 0) outside = _mm256_blend_epi32(outside, zero, 1);
    }
    // A block with an AC coefficient beyond the table goes to the scalar
    // kernel, which applies the rule to it.
    if (!_mm256_testz_si256(outside, outside)) {
        ShrinkBlockScalar(block, lookup);
        return;
    }
    if (lookup.arithmetic.form != kShrinkByTable) {
        const ShrinkConstants<Avx2Lanes> k = ShrinkConstantsOf<Avx2Lanes>(lookup.arithmetic);
        const __m256i first = c[0];
        if (lookup.arithmetic.form == kShrinkSoft) {
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) c[i] = ShrinkLanes<kShrinkSoft, Avx2Lanes>(c[i], k);
        } else {
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i) c[i] = ShrinkLanes<kShrinkGarrote, Avx2Lanes>(c[i], k);
        }
        c[0] = _mm256_blend_epi32(c[0], first, 1);
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) Store(block->v + 8 * i, c[i]);
        return;
    }
    // The DC lane gathers the entry for 0, a valid address, and then keeps
    // its own value.
    const __m256i first = c[0];
    c[0] = _mm256_blend_epi32(c[0], zero, 1);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) c[i] = _mm256_i32gather_epi32(lookup.centre, c[i], 4);
    c[0] = _mm256_blend_epi32(c[0], first, 1);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) Store(block->v + 8 * i, c[i]);
}

template <TermForm kForm>
void AccumulateRows(const Block8x8* y, const Block8x8* cb, const Block8x8* cr, int16_t* samples, ptrdiff_t row_stride,
                    int16_t low) {
    const __m256i low16 = _mm256_set1_epi16(low);
    for (int r = 0; r < 8; ++r) {
        const __m256i ry = Load(y->v + 8 * r), rcb = Load(cb->v + 8 * r), rcr = Load(cr->v + 8 * r);
        // The 24 interleaved samples of the row: pixels 0..2 (and Y, Cb of
        // pixel 2), 2..5, 5..7, each plane spread to its positions.
        const __m256i v0 = _mm256_blend_epi32(
            _mm256_blend_epi32(Permute(ry, 0, 0, 0, 1, 1, 1, 2, 2), Permute(rcb, 0, 0, 0, 1, 1, 1, 2, 2), kLanes147),
            Permute(rcr, 0, 0, 0, 1, 1, 1, 2, 2), kLanes25);
        const __m256i v1 = _mm256_blend_epi32(
            _mm256_blend_epi32(Permute(ry, 2, 3, 3, 3, 4, 4, 4, 5), Permute(rcb, 2, 3, 3, 3, 4, 4, 4, 5), kLanes25),
            Permute(rcr, 2, 3, 3, 3, 4, 4, 4, 5), kLanes036);
        const __m256i v2 = _mm256_blend_epi32(
            _mm256_blend_epi32(Permute(ry, 5, 5, 6, 6, 6, 7, 7, 7), Permute(rcb, 5, 5, 6, 6, 6, 7, 7, 7), kLanes036),
            Permute(rcr, 5, 5, 6, 6, 6, 7, 7, 7), kLanes147);
        // The saturating packs limit v to the 16-bit range; they work in
        // 128-bit halves, and the 64-bit permutes restore the order.
        const __m256i v0_15 = _mm256_permute4x64_epi64(_mm256_packs_epi32(v0, v1), 0xD8);
        const __m128i v16_23 = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packs_epi32(v2, v2), 0xD8));
        int16_t* row = samples + r * row_stride;
        PrefetchAhead(row);
        Store16(row, AddWeightedTerms<kForm, Avx2Lanes>(Load16(row), v0_15, low16));
        Store8(row + 16, AddWeightedTerms<kForm, HalfLanes>(Load8(row + 16), v16_23, _mm256_castsi256_si128(low16)));
    }
}

void AccumulateBlock(const Block8x8* y, const Block8x8* cb, const Block8x8* cr, int16_t* samples, ptrdiff_t row_stride,
                     int32_t weight) {
    const TermWeight w = TermWeightOf(weight);
    WithTermForm(
        weight, [&](auto form) { AccumulateRows<decltype(form)::value>(y, cb, cr, samples, row_stride, w.low); },
        [&] { AccumulateBlockScalar(y, cb, cr, samples, row_stride, weight); });
}

template <TermForm kForm>
void AccumulateSamples(const int16_t* source, int16_t* samples, int count, int32_t weight) {
    const __m256i low = _mm256_set1_epi16(TermWeightOf(weight).low);
    int i = 0;
    for (; i + 16 <= count; i += 16)
        Store16(samples + i, AddWeightedTerms<kForm, Avx2Lanes>(Load16(samples + i), Load16(source + i), low));
    if (i + 8 <= count) {
        Store8(samples + i,
               AddWeightedTerms<kForm, HalfLanes>(Load8(samples + i), Load8(source + i), _mm256_castsi256_si128(low)));
        i += 8;
    }
    AccumulateRowScalar(source + i, samples + i, count - i, weight);
}

void AccumulateRow(const int16_t* source, int16_t* samples, int count, int32_t weight) {
    WithTermForm(
        weight, [&](auto form) { AccumulateSamples<decltype(form)::value>(source, samples, count, weight); },
        [&] { AccumulateRowScalar(source, samples, count, weight); });
}

}  // namespace

const BlockKernels kAvx2Kernels = {
    LoadBlock,       WhtYCbCr,
    ForwardDctYCbCr, InverseDctYCbCr,
    ShrinkBlock,     AccumulateBlock,
    AccumulateRow,   BlockRowOf<LoadBlock, WhtYCbCr, ForwardDctYCbCr, InverseDctYCbCr, ShrinkBlock, AccumulateBlock>};

}  // namespace tessolve
