// SSE2 kernels: four columns of a plane per vector. A transform runs its
// flow graph down the columns of the left and the right half of a block,
// transposes the block in four 4x4 tiles, runs it again (now along the rows)
// and transposes back. Pixels are split into planes and merged back with
// 32-bit shuffles; the weighted terms are formed in 16-bit lanes. The
// shrink computes the table's entries by the rule's arithmetic; where that
// is not available it reads them one by one (there is no gather before AVX2).
//
// The loops over a block's eight rows are unrolled by pragma: left rolled,
// GCC turns some of them into copies through the stack, which stall the
// vector loads that follow and cost more than the transform itself.
#include <emmintrin.h>

#include "tessolve/block_kernels.h"
#include "tessolve/block_model.h"

namespace tessolve {
namespace {

struct Sse2Lanes {
    using Int = __m128i;
    using Float = __m128;
    static Int AddI(Int a, Int b) { return _mm_add_epi32(a, b); }
    static Int SubI(Int a, Int b) { return _mm_sub_epi32(a, b); }
    static Float Add(Float a, Float b) { return _mm_add_ps(a, b); }
    static Float Sub(Float a, Float b) { return _mm_sub_ps(a, b); }
    static Float Mul(Float a, Float b) { return _mm_mul_ps(a, b); }
    static Float Constant(uint32_t bits) { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(bits))); }
    static Int AddS16(Int a, Int b) { return _mm_adds_epi16(a, b); }
    static Int Add16(Int a, Int b) { return _mm_add_epi16(a, b); }
    static Int MulHi16(Int a, Int b) { return _mm_mulhi_epi16(a, b); }
    static Int And(Int a, Int b) { return _mm_and_si128(a, b); }
    static Int AndNot(Int a, Int b) { return _mm_andnot_si128(a, b); }
    static Int Or(Int a, Int b) { return _mm_or_si128(a, b); }
    static Int Xor(Int a, Int b) { return _mm_xor_si128(a, b); }
    static Int CmpGt(Int a, Int b) { return _mm_cmpgt_epi32(a, b); }
    static Int ShiftRight31(Int a) { return _mm_srai_epi32(a, 31); }
    static Int Broadcast(int32_t v) { return _mm_set1_epi32(v); }
    static Float BroadcastF(float v) { return _mm_set1_ps(v); }
    static Float ToFloat(Int a) { return _mm_cvtepi32_ps(a); }
    static Float MaxF(Float a, Float b) { return _mm_max_ps(a, b); }
    static Float Div(Float a, Float b) { return _mm_div_ps(a, b); }
    static Int Truncate(Float a) { return _mm_cvttps_epi32(a); }
};

// Blocks are 16-byte aligned, but the host's images need not be; unaligned
// moves cost nothing extra on aligned data.
__m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Sign-extended 32-bit lanes of the low and the high four 16-bit lanes.
__m128i WidenLo(__m128i v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); }
__m128i WidenHi(__m128i v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); }

// (a[i0], a[i1], b[i2], b[i3]) of 32-bit lanes.
template <int i0, int i1, int i2, int i3>
__m128i Pick(__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(i3, i2, i1, i0)));
}

// The twelve samples s0..s11 of four pixels, widened, in three vectors,
// split into the pixels' Y, Cb and Cr values.
void SplitPixels(__m128i s0_3, __m128i s4_7, __m128i s8_11, __m128i* y, __m128i* cb, __m128i* cr) {
    *y = Pick<0, 3, 0, 2>(s0_3, Pick<2, 2, 1, 1>(s4_7, s8_11));                           // s0 s3 s6 s9
    *cb = Pick<0, 2, 0, 2>(Pick<1, 1, 0, 0>(s0_3, s4_7), Pick<3, 3, 2, 2>(s4_7, s8_11));  // s1 s4 s7 s10
    *cr = Pick<0, 2, 0, 3>(Pick<2, 2, 1, 1>(s0_3, s4_7), s8_11);                          // s2 s5 s8 s11
}

// The inverse: Y, Cb and Cr of four pixels interleaved into twelve samples.
void MergePixels(__m128i y, __m128i cb, __m128i cr, __m128i* s0_3, __m128i* s4_7, __m128i* s8_11) {
    *s0_3 = Pick<0, 2, 0, 2>(Pick<0, 0, 0, 0>(y, cb), Pick<0, 0, 1, 1>(cr, y));    // y0 cb0 cr0 y1
    *s4_7 = Pick<0, 2, 0, 2>(Pick<1, 1, 1, 1>(cb, cr), Pick<2, 2, 2, 2>(y, cb));   // cb1 cr1 y2 cb2
    *s8_11 = Pick<0, 2, 0, 2>(Pick<2, 2, 3, 3>(cr, y), Pick<3, 3, 3, 3>(cb, cr));  // cr2 y3 cb3 cr3
}

void LoadBlock(const int16_t* samples, ptrdiff_t row_stride, Block8x8* y, Block8x8* cb, Block8x8* cr) {
    for (int r = 0; r < 8; ++r) {
        const int16_t* row = samples + r * row_stride;
        PrefetchAhead(row);
        const __m128i a = Load(row), b = Load(row + 8), c = Load(row + 16);
        __m128i py, pcb, pcr;
        SplitPixels(WidenLo(a), WidenHi(a), WidenLo(b), &py, &pcb, &pcr);
        Store(y->v + 8 * r, py);
        Store(cb->v + 8 * r, pcb);
        Store(cr->v + 8 * r, pcr);
        SplitPixels(WidenHi(b), WidenLo(c), WidenHi(c), &py, &pcb, &pcr);
        Store(y->v + 8 * r + 4, py);
        Store(cb->v + 8 * r + 4, pcb);
        Store(cr->v + 8 * r + 4, pcr);
    }
}

// An 8x8 block as vectors: left[r] holds columns 0..3 of row r, right[r]
// columns 4..7.
struct IntHalves {
    __m128i left[8];
    __m128i right[8];
};
struct FloatHalves {
    __m128 left[8];
    __m128 right[8];
};

[[gnu::always_inline]] inline void Transpose4(const __m128i* in, __m128i* out) {
    const __m128i t0 = _mm_unpacklo_epi32(in[0], in[1]);  // a0 b0 a1 b1
    const __m128i t1 = _mm_unpackhi_epi32(in[0], in[1]);  // a2 b2 a3 b3
    const __m128i t2 = _mm_unpacklo_epi32(in[2], in[3]);  // c0 d0 c1 d1
    const __m128i t3 = _mm_unpackhi_epi32(in[2], in[3]);  // c2 d2 c3 d3
    out[0] = _mm_unpacklo_epi64(t0, t2);
    out[1] = _mm_unpackhi_epi64(t0, t2);
    out[2] = _mm_unpacklo_epi64(t1, t3);
    out[3] = _mm_unpackhi_epi64(t1, t3);
}

[[gnu::always_inline]] inline void Transpose4(const __m128* in, __m128* out) {
    __m128 r0 = in[0], r1 = in[1], r2 = in[2], r3 = in[3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    out[0] = r0;
    out[1] = r1;
    out[2] = r2;
    out[3] = r3;
}

// out = the transpose of in, tile by tile; inlined, so that the tiles stay
// in registers where there are enough of them.
template <typename Halves>
[[gnu::always_inline]] inline void Transpose(const Halves& in, Halves* out) {
    Transpose4(in.left, out->left);
    Transpose4(in.right, out->left + 4);
    Transpose4(in.left + 4, out->right);
    Transpose4(in.right + 4, out->right + 4);
}

void Wht8x8(Block8x8* block) {
    IntHalves m, t;
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        m.left[r] = Load(block->v + 8 * r);
        m.right[r] = Load(block->v + 8 * r + 4);
    }
    WhtButterfly8<Sse2Lanes>(m.left);
    WhtButterfly8<Sse2Lanes>(m.right);
    Transpose(m, &t);
    WhtButterfly8<Sse2Lanes>(t.left);
    WhtButterfly8<Sse2Lanes>(t.right);
    Transpose(t, &m);
    // One scaling shift on the finished two-dimensional sums.
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        Store(block->v + 8 * r, _mm_srai_epi32(m.left[r], 3));
        Store(block->v + 8 * r + 4, _mm_srai_epi32(m.right[r], 3));
    }
}

void WhtYCbCr(Block8x8* y, Block8x8* cb, Block8x8* cr) {
    Wht8x8(y);
    Wht8x8(cb);
    Wht8x8(cr);
}

// Columns first, then rows; the conversions to and from integers round in
// the MXCSR's mode, as the scalar conversions do.
template <void (*kFlow)(__m128*)>
void Dct8x8(Block8x8* block) {
    FloatHalves m, t;
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        m.left[r] = _mm_cvtepi32_ps(Load(block->v + 8 * r));
        m.right[r] = _mm_cvtepi32_ps(Load(block->v + 8 * r + 4));
    }
    kFlow(m.left);
    kFlow(m.right);
    Transpose(m, &t);
    kFlow(t.left);
    kFlow(t.right);
    Transpose(t, &m);
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        Store(block->v + 8 * r, _mm_cvtps_epi32(m.left[r]));
        Store(block->v + 8 * r + 4, _mm_cvtps_epi32(m.right[r]));
    }
}

void ForwardDctYCbCr(Block8x8* y, Block8x8* cb, Block8x8* cr) {
    Dct8x8<DctForward8<Sse2Lanes>>(y);
    Dct8x8<DctForward8<Sse2Lanes>>(cb);
    Dct8x8<DctForward8<Sse2Lanes>>(cr);
}

void InverseDctYCbCr(Block8x8* y, Block8x8* cb, Block8x8* cr) {
    Dct8x8<DctInverse8<Sse2Lanes>>(y);
    Dct8x8<DctInverse8<Sse2Lanes>>(cb);
    Dct8x8<DctInverse8<Sse2Lanes>>(cr);
}

// Every coefficient by the rule's arithmetic; the DC coefficient is put back.
template <ShrinkForm kForm>
void ShrinkByArithmetic(Block8x8* block, const ShrinkArithmetic& rule) {
    const ShrinkConstants<Sse2Lanes> k = ShrinkConstantsOf<Sse2Lanes>(rule);
    const int32_t dc = block->v[0];
    for (int i = 0; i < 64; i += 4) Store(block->v + i, ShrinkLanes<kForm, Sse2Lanes>(Load(block->v + i), k));
    block->v[0] = dc;
}

void ShrinkBlock(Block8x8* block, const ShrinkLookup& lookup) {
    // A block with an AC coefficient beyond the table goes to the scalar
    // kernel, which applies the rule to it. The DC coefficient (lane 0 of
    // the first vector) is never shrunk, so its value does not matter.
    const __m128i above = _mm_set1_epi32(kShrinkTableReach), below = _mm_set1_epi32(-kShrinkTableReach);
    __m128i outside = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 4) {
        const __m128i c = Load(block->v + i);
        outside = _mm_or_si128(outside, _mm_or_si128(_mm_cmpgt_epi32(c, above), _mm_cmplt_epi32(c, below)));
        if (i == 0) outside = _mm_and_si128(outside, _mm_setr_epi32(0, -1, -1, -1));
    }
    if (_mm_movemask_epi8(outside) != 0) {
        ShrinkBlockScalar(block, lookup);
        return;
    }
    switch (lookup.arithmetic.form) {
        case kShrinkSoft: ShrinkByArithmetic<kShrinkSoft>(block, lookup.arithmetic); return;
        case kShrinkGarrote: ShrinkByArithmetic<kShrinkGarrote>(block, lookup.arithmetic); return;
        case kShrinkByTable: break;
    }
    for (int i = 1; i < 64; ++i) block->v[i] = lookup.centre[block->v[i]];
}

template <TermForm kForm>
void AccumulateRows(const Block8x8* y, const Block8x8* cb, const Block8x8* cr, int16_t* samples, ptrdiff_t row_stride,
                    __m128i low) {
    for (int r = 0; r < 8; ++r) {
        PrefetchAhead(samples + r * row_stride);
        const int32_t* yr = y->v + 8 * r;
        const int32_t* cbr = cb->v + 8 * r;
        const int32_t* crr = cr->v + 8 * r;
        __m128i v[6];
        MergePixels(Load(yr), Load(cbr), Load(crr), &v[0], &v[1], &v[2]);
        MergePixels(Load(yr + 4), Load(cbr + 4), Load(crr + 4), &v[3], &v[4], &v[5]);
        int16_t* row = samples + r * row_stride;
        for (int k = 0; k < 3; ++k) {
            // The saturating pack limits v to the 16-bit range.
            const __m128i v16 = _mm_packs_epi32(v[2 * k], v[2 * k + 1]);
            Store(row + 8 * k, AddWeightedTerms<kForm, Sse2Lanes>(Load(row + 8 * k), v16, low));
        }
    }
}

void AccumulateBlock(const Block8x8* y, const Block8x8* cb, const Block8x8* cr, int16_t* samples, ptrdiff_t row_stride,
                     int32_t weight) {
    const TermWeight w = TermWeightOf(weight);
    const __m128i low = _mm_set1_epi16(w.low);
    WithTermForm(
        weight, [&](auto form) { AccumulateRows<decltype(form)::value>(y, cb, cr, samples, row_stride, low); },
        [&] { AccumulateBlockScalar(y, cb, cr, samples, row_stride, weight); });
}

template <TermForm kForm>
void AccumulateSamples(const int16_t* source, int16_t* samples, int count, int32_t weight) {
    const __m128i low = _mm_set1_epi16(TermWeightOf(weight).low);
    int i = 0;
    for (; i + 8 <= count; i += 8)
        Store(samples + i, AddWeightedTerms<kForm, Sse2Lanes>(Load(samples + i), Load(source + i), low));
    AccumulateRowScalar(source + i, samples + i, count - i, weight);
}

void AccumulateRow(const int16_t* source, int16_t* samples, int count, int32_t weight) {
    WithTermForm(
        weight, [&](auto form) { AccumulateSamples<decltype(form)::value>(source, samples, count, weight); },
        [&] { AccumulateRowScalar(source, samples, count, weight); });
}

}  // namespace

const BlockKernels kSse2Kernels = {
    LoadBlock,       WhtYCbCr,
    ForwardDctYCbCr, InverseDctYCbCr,
    ShrinkBlock,     AccumulateBlock,
    AccumulateRow,   BlockRowOf<LoadBlock, WhtYCbCr, ForwardDctYCbCr, InverseDctYCbCr, ShrinkBlock, AccumulateBlock>};

}  // namespace tessolve
