// AVX-512 kernels (F, BW, DQ, VL). A transform takes the Y and the Cb
// plane of a block together, row r of each side by side in one 16-lane
// vector, and the Cr plane in 8-lane vectors; each runs the shared flow
// graphs down the columns, transposes its 8x8 halves, runs them along the
// rows and transposes back. Pixels are split into planes and merged back
// with one 16-bit permute per row, and masked loads and stores keep to a
// row's 24 samples. The shrink computes the table's entries by the rule's
// arithmetic, with lane masks for its zones. A block row goes through all of
// this two blocks at a time without leaving registers (see "Two blocks at
// once" below). As in the other variants there is no fused multiply-add:
// every product is rounded on its own.
// GCC's AVX-512 intrinsics fill lanes they leave undefined from a variable
// initialised with itself, which its own uninitialised-use warnings report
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

#include "frame/transpose8x8_avx.h"
#include "frame/transpose8x8_avx512.h"
#include "tessolve/block_kernels.h"
#include "tessolve/block_model.h"

namespace tessolve {
namespace {

using pluginkit::Transpose;

struct Lanes16 {
    using Int = __m512i;
    using Float = __m512;
    static Int AddI(Int a, Int b) { return _mm512_add_epi32(a, b); }
    static Int SubI(Int a, Int b) { return _mm512_sub_epi32(a, b); }
    static Float Add(Float a, Float b) { return _mm512_add_ps(a, b); }
    static Float Sub(Float a, Float b) { return _mm512_sub_ps(a, b); }
    static Float Mul(Float a, Float b) { return _mm512_mul_ps(a, b); }
    static Float Constant(uint32_t bits) { return _mm512_castsi512_ps(_mm512_set1_epi32(static_cast<int32_t>(bits))); }
    // On 32 lanes of 16 bits.
    static Int AddS16(Int a, Int b) { return _mm512_adds_epi16(a, b); }
    static Int Add16(Int a, Int b) { return _mm512_add_epi16(a, b); }
    static Int MulHi16(Int a, Int b) { return _mm512_mulhi_epi16(a, b); }
};

struct Lanes8 {
    using Int = __m256i;
    using Float = __m256;
    static Int AddI(Int a, Int b) { return _mm256_add_epi32(a, b); }
    static Int SubI(Int a, Int b) { return _mm256_sub_epi32(a, b); }
    static Float Add(Float a, Float b) { return _mm256_add_ps(a, b); }
    static Float Sub(Float a, Float b) { return _mm256_sub_ps(a, b); }
    static Float Mul(Float a, Float b) { return _mm256_mul_ps(a, b); }
    static Float Constant(uint32_t bits) { return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int32_t>(bits))); }
};

// Only unaligned moves: blocks are 16-byte aligned, and 32-bit Windows keeps
// the stack no more than that.
__m256i Load8(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
void Store8(int32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
__m512i Load16(const int32_t* p) { return _mm512_loadu_si512(p); }
void Store16(int32_t* p, __m512i v) { _mm512_storeu_si512(p, v); }

// Row r of two planes: `a` in lanes 0..7, `b` in lanes 8..15.
__m512i LoadPair(const int32_t* a, const int32_t* b) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(Load8(a)), Load8(b), 1);
}
void StorePair(int32_t* a, int32_t* b, __m512i v) {
    Store8(a, _mm512_castsi512_si256(v));
    Store8(b, _mm512_extracti64x4_epi64(v, 1));
}

// The 24 samples of a block row, as 16-bit lanes.
constexpr __mmask32 kRowSamples = 0x00FFFFFF;

// 16-bit lane selections: the planes' values out of a row's interleaved
// samples (Y0..Y7 Cb0..Cb7 Cr0..Cr7), and back.
constexpr int16_t kSplitRow[32] = {0, 3, 6, 9,  12, 15, 18, 21, 1, 4, 7, 10, 13, 16, 19, 22,
                                   2, 5, 8, 11, 14, 17, 20, 23, 0, 0, 0, 0,  0,  0,  0,  0};
constexpr int16_t kMergeRow[32] = {0,  8,  16, 1,  9,  17, 2,  10, 18, 3, 11, 19, 4, 12, 20, 5,
                                   13, 21, 6,  14, 22, 7,  15, 23, 0,  0, 0,  0,  0, 0,  0,  0};

void LoadBlock(const int16_t* samples, ptrdiff_t row_stride, Block8x8* y, Block8x8* cb, Block8x8* cr) {
    const __m512i split = _mm512_loadu_si512(kSplitRow);
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        PrefetchAhead(samples + r * row_stride);
        const __m512i row = _mm512_maskz_loadu_epi16(kRowSamples, samples + r * row_stride);
        const __m512i planes = _mm512_permutexvar_epi16(split, row);
        StorePair(y->v + 8 * r, cb->v + 8 * r, _mm512_cvtepi16_epi32(_mm512_castsi512_si256(planes)));
        Store8(cr->v + 8 * r, _mm256_cvtepi16_epi32(_mm512_extracti32x4_epi32(planes, 2)));
    }
}

void WhtYCbCr(Block8x8* y, Block8x8* cb, Block8x8* cr) {
    __m512i ycb[8];
    __m256i rcr[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        ycb[r] = LoadPair(y->v + 8 * r, cb->v + 8 * r);
        rcr[r] = Load8(cr->v + 8 * r);
    }
    WhtButterfly8<Lanes16>(ycb);
    WhtButterfly8<Lanes8>(rcr);
    Transpose(ycb);
    Transpose(rcr);
    WhtButterfly8<Lanes16>(ycb);
    WhtButterfly8<Lanes8>(rcr);
    Transpose(ycb);
    Transpose(rcr);
    // One scaling shift on the finished two-dimensional sums.
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        StorePair(y->v + 8 * r, cb->v + 8 * r, _mm512_srai_epi32(ycb[r], 3));
        Store8(cr->v + 8 * r, _mm256_srai_epi32(rcr[r], 3));
    }
}

template <bool kForward, typename L>
[[gnu::always_inline]] inline void DctFlow(typename L::Float* x) {
    if constexpr (kForward)
        DctForward8<L>(x);
    else
        DctInverse8<L>(x);
}

// Columns first, then rows; the conversions to and from integers round in
// the MXCSR's mode, as the scalar conversions do.
template <bool kForward>
void DctYCbCr(Block8x8* y, Block8x8* cb, Block8x8* cr) {
    __m512 ycb[8];
    __m256 rcr[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        ycb[r] = _mm512_cvtepi32_ps(LoadPair(y->v + 8 * r, cb->v + 8 * r));
        rcr[r] = _mm256_cvtepi32_ps(Load8(cr->v + 8 * r));
    }
    DctFlow<kForward, Lanes16>(ycb);
    DctFlow<kForward, Lanes8>(rcr);
    Transpose(ycb);
    Transpose(rcr);
    DctFlow<kForward, Lanes16>(ycb);
    DctFlow<kForward, Lanes8>(rcr);
    Transpose(ycb);
    Transpose(rcr);
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        StorePair(y->v + 8 * r, cb->v + 8 * r, _mm512_cvtps_epi32(ycb[r]));
        Store8(cr->v + 8 * r, _mm256_cvtps_epi32(rcr[r]));
    }
}

void ForwardDctYCbCr(Block8x8* y, Block8x8* cb, Block8x8* cr) { DctYCbCr<true>(y, cb, cr); }
void InverseDctYCbCr(Block8x8* y, Block8x8* cb, Block8x8* cr) { DctYCbCr<false>(y, cb, cr); }

// ShrinkArithmetic's rule on sixteen coefficients, zones as lane masks.
template <ShrinkForm kForm>
[[gnu::always_inline]] inline __m512i ShrinkLanes16(__m512i c, const ShrinkArithmetic& rule) {
    const __m512i a = _mm512_abs_epi32(c);
    __m512i m;
    if constexpr (kForm == kShrinkSoft) {
        m = _mm512_sub_epi32(a, _mm512_set1_epi32(rule.strength));
    } else {
        // A magnitude of 0 is zeroed or kept below; dividing it by 1 instead
        // only keeps the division-by-zero flag down.
        const __m512 divisor = _mm512_max_ps(_mm512_cvtepi32_ps(a), _mm512_set1_ps(1.0f));
        const __m512i q = _mm512_cvttps_epi32(_mm512_div_ps(_mm512_set1_ps(rule.garrote_dividend), divisor));
        m = _mm512_sub_epi32(_mm512_sub_epi32(a, q), _mm512_set1_epi32(1));
    }
    m = _mm512_maskz_mov_epi32(_mm512_cmpgt_epi32_mask(a, _mm512_set1_epi32(rule.zero_to)), m);
    m = _mm512_mask_mov_epi32(m, _mm512_cmpgt_epi32_mask(a, _mm512_set1_epi32(rule.keep_from - 1)), a);
    return _mm512_mask_sub_epi32(m, _mm512_movepi32_mask(c), _mm512_setzero_si512(), m);
}

template <ShrinkForm kForm>
[[gnu::always_inline]] inline void ShrinkByArithmetic(__m512i* c, const ShrinkArithmetic& rule) {
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) c[i] = ShrinkLanes16<kForm>(c[i], rule);
}

// The DC coefficient, lane 0 of the first vector, is never shrunk.
constexpr __mmask16 kAcLanes = 0xFFFE;

void ShrinkBlock(Block8x8* block, const ShrinkLookup& lookup) {
    __m512i c[4];
    __mmask16 outside = 0;
    const __m512i reach = _mm512_set1_epi32(kShrinkTableReach);
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        c[i] = Load16(block->v + 16 * i);
        // Unsigned, so that the magnitude of INT32_MIN (itself) counts as beyond.
        const __mmask16 beyond = _mm512_cmpgt_epu32_mask(_mm512_abs_epi32(c[i]), reach);
        outside |= i == 0 ? static_cast<__mmask16>(beyond & kAcLanes) : beyond;
    }
    // A block with an AC coefficient beyond the table goes to the scalar
    // kernel, which applies the rule to it.
    if (outside != 0) {
        ShrinkBlockScalar(block, lookup);
        return;
    }
    const __m512i first = c[0];
    switch (lookup.arithmetic.form) {
        case kShrinkSoft: ShrinkByArithmetic<kShrinkSoft>(c, lookup.arithmetic); break;
        case kShrinkGarrote: ShrinkByArithmetic<kShrinkGarrote>(c, lookup.arithmetic); break;
        case kShrinkByTable:
            // The DC coefficient may lie beyond the table: its lane fetches nothing.
            c[0] = _mm512_mask_i32gather_epi32(c[0], kAcLanes, c[0], lookup.centre, 4);
#pragma GCC unroll 3
            for (int i = 1; i < 4; ++i) c[i] = _mm512_i32gather_epi32(c[i], lookup.centre, 4);
            break;
    }
    c[0] = _mm512_mask_mov_epi32(c[0], 1, first);
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) Store16(block->v + 16 * i, c[i]);
}

template <TermForm kForm>
void AccumulateRows(const Block8x8* y, const Block8x8* cb, const Block8x8* cr, int16_t* samples, ptrdiff_t row_stride,
                    int16_t low) {
    const __m512i low16 = _mm512_set1_epi16(low);
    const __m512i merge = _mm512_loadu_si512(kMergeRow);
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        // The saturating narrowings limit v to the 16-bit range.
        const __m256i ycb = _mm512_cvtsepi32_epi16(LoadPair(y->v + 8 * r, cb->v + 8 * r));
        const __m128i rcr = _mm256_cvtsepi32_epi16(Load8(cr->v + 8 * r));
        const __m512i planes = _mm512_inserti32x4(_mm512_castsi256_si512(ycb), rcr, 2);
        const __m512i v = _mm512_permutexvar_epi16(merge, planes);
        int16_t* row = samples + r * row_stride;
        PrefetchAhead(row);
        const __m512i sample = _mm512_maskz_loadu_epi16(kRowSamples, row);
        _mm512_mask_storeu_epi16(row, kRowSamples, AddWeightedTerms<kForm, Lanes16>(sample, v, low16));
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
    const __m512i low = _mm512_set1_epi16(TermWeightOf(weight).low);
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m512i sum =
            AddWeightedTerms<kForm, Lanes16>(_mm512_loadu_si512(samples + i), _mm512_loadu_si512(source + i), low);
        _mm512_storeu_si512(samples + i, sum);
    }
    if (i == count) return;
    // The last samples under a mask; masked-off lanes touch no memory.
    const auto rest = static_cast<__mmask32>((uint64_t{1} << (count - i)) - 1);
    const __m512i sum = AddWeightedTerms<kForm, Lanes16>(_mm512_maskz_loadu_epi16(rest, samples + i),
                                                         _mm512_maskz_loadu_epi16(rest, source + i), low);
    _mm512_mask_storeu_epi16(samples + i, rest, sum);
}

void AccumulateRow(const int16_t* source, int16_t* samples, int count, int32_t weight) {
    if (count <= 0) return;
    WithTermForm(
        weight, [&](auto form) { AccumulateSamples<decltype(form)::value>(source, samples, count, weight); },
        [&] { AccumulateRowScalar(source, samples, count, weight); });
}

// --- Two blocks at once ---------------------------------------------------------
//
// A block row runs its blocks in pairs, each plane of both in one set of
// eight 16-lane vectors: row r of the left block in lanes 0..7, of the right
// one in lanes 8..15. The pair stays in registers from its samples to its
// sums; every lane runs the same operations in the same order as a single
// block does.

// Where sample s (0..47) of a pair's row is once the row is loaded as
// samples 0..31 and samples 16..47: word s of the first vector, or word
// s - 16 of the second, which permutex2var numbers from 32.
constexpr int16_t PairSample(int s) { return static_cast<int16_t>(s < 32 ? s : s + 16); }

// The 16-bit selections that split a pair's row into Y (lanes 0..15) and
// Cb (16..31), and into Cr (0..15): lane i holds pixel i of the pair's row,
// pixel i % 8 of block i / 8.
struct PairSplit {
    int16_t ycb[32];
    int16_t cr[32];
};
constexpr PairSplit MakePairSplit() {
    PairSplit split{};
    for (int i = 0; i < 16; ++i) {
        split.ycb[i] = PairSample(3 * i);
        split.ycb[16 + i] = PairSample(3 * i + 1);
        split.cr[i] = PairSample(3 * i + 2);
    }
    return split;
}
constexpr PairSplit kPairSplit = MakePairSplit();

// The reverse: a row's 48 samples out of packs(Y, Cb) (words 0..31) and
// packs(Cr of an even row, Cr of the odd row after it) (words 32..63).
// packs puts lanes 4j..4j+3 of its first operand at words 8j..8j+3 and
// those of its second at 8j+4..8j+7. Samples 0..31 and 32..47, per parity.
struct PairMerge {
    int16_t low[2][32];
    int16_t high[2][32];
};
constexpr PairMerge MakePairMerge() {
    PairMerge merge{};
    for (int parity = 0; parity < 2; ++parity)
        for (int s = 0; s < 48; ++s) {
            const int lane = s % 24 / 3 + 8 * (s / 24);
            const int word = 8 * (lane / 4) + lane % 4;
            const int plane = s % 3;
            const int at = plane == 0 ? word : (plane == 1 ? word + 4 : 32 + word + 4 * parity);
            (s < 32 ? merge.low[parity][s] : merge.high[parity][s - 32]) = static_cast<int16_t>(at);
        }
    return merge;
}
constexpr PairMerge kPairMerge = MakePairMerge();

// The two DC coefficients of a pair, lanes 0 and 8 of row 0, are never shrunk.
constexpr __mmask16 kPairAcLanes = 0xFEFE;

// The scalar shrink on both blocks of a pair, for coefficients beyond the table.
void ShrinkPairScalar(__m512i* c, const ShrinkLookup& lookup) {
    Block8x8 left, right;
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) StorePair(left.v + 8 * r, right.v + 8 * r, c[r]);
    ShrinkBlockScalar(&left, lookup);
    ShrinkBlockScalar(&right, lookup);
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) c[r] = LoadPair(left.v + 8 * r, right.v + 8 * r);
}

template <ShrinkForm kForm>
[[gnu::always_inline]] inline void ShrinkPair(__m512i* c, const ShrinkLookup& lookup) {
    __mmask16 outside = 0;
    const __m512i reach = _mm512_set1_epi32(kShrinkTableReach);
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        const __mmask16 beyond = _mm512_cmpgt_epu32_mask(_mm512_abs_epi32(c[r]), reach);
        outside |= r == 0 ? static_cast<__mmask16>(beyond & kPairAcLanes) : beyond;
    }
    if (outside != 0) {
        ShrinkPairScalar(c, lookup);
        return;
    }
    const __m512i first = c[0];
    if constexpr (kForm == kShrinkByTable) {
        c[0] = _mm512_mask_i32gather_epi32(c[0], kPairAcLanes, c[0], lookup.centre, 4);
#pragma GCC unroll 7
        for (int r = 1; r < 8; ++r) c[r] = _mm512_i32gather_epi32(c[r], lookup.centre, 4);
    } else {
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r) c[r] = ShrinkLanes16<kForm>(c[r], lookup.arithmetic);
    }
    c[0] = _mm512_mask_mov_epi32(c[0], static_cast<__mmask16>(~kPairAcLanes), first);
}

// Planes of a pair from samples to their reconstructions, in place. The
// planes go through each step together, so that the processor finds the
// independent work of the others while one waits for a result.
template <BlockTransform kTransform, ShrinkForm kForm, int kPlanes>
[[gnu::always_inline]] inline void DenoisePlanes(__m512i (*v)[8], const ShrinkLookup& lookup) {
    if constexpr (kTransform == BlockTransform::kWht) {
        // Integer sums of 16-bit samples stay far from overflow (at most
        // 64 * 2^18 before a shift), so the order of the two passes does
        // not change a bit: the coefficients are left transposed, shrunk
        // there (the rule is the same for every AC coefficient and the DC
        // coefficients stay in place), and the way back starts with the
        // rows. That saves two of the four transposes.
#pragma GCC unroll 2
        for (int pass = 0; pass < 2; ++pass) {
#pragma GCC unroll 3
            for (int p = 0; p < kPlanes; ++p) WhtButterfly8<Lanes16>(v[p]);
#pragma GCC unroll 3
            for (int p = 0; p < kPlanes; ++p) Transpose(v[p]);
#pragma GCC unroll 3
            for (int p = 0; p < kPlanes; ++p) WhtButterfly8<Lanes16>(v[p]);
#pragma GCC unroll 3
            for (int p = 0; p < kPlanes; ++p) {
#pragma GCC unroll 8
                for (int r = 0; r < 8; ++r) v[p][r] = _mm512_srai_epi32(v[p][r], 3);
                if (pass == 0) ShrinkPair<kForm>(v[p], lookup);
            }
        }
    } else {
        __m512 f[kPlanes][8];
#pragma GCC unroll 3
        for (int p = 0; p < kPlanes; ++p)
#pragma GCC unroll 8
            for (int r = 0; r < 8; ++r) f[p][r] = _mm512_cvtepi32_ps(v[p][r]);
#pragma GCC unroll 3
        for (int p = 0; p < kPlanes; ++p) DctForward8<Lanes16>(f[p]);
#pragma GCC unroll 3
        for (int p = 0; p < kPlanes; ++p) Transpose(f[p]);
#pragma GCC unroll 3
        for (int p = 0; p < kPlanes; ++p) DctForward8<Lanes16>(f[p]);
#pragma GCC unroll 3
        for (int p = 0; p < kPlanes; ++p) Transpose(f[p]);
#pragma GCC unroll 3
        for (int p = 0; p < kPlanes; ++p) {
#pragma GCC unroll 8
            for (int r = 0; r < 8; ++r) v[p][r] = _mm512_cvtps_epi32(f[p][r]);
            ShrinkPair<kForm>(v[p], lookup);
#pragma GCC unroll 8
            for (int r = 0; r < 8; ++r) f[p][r] = _mm512_cvtepi32_ps(v[p][r]);
        }
#pragma GCC unroll 3
        for (int p = 0; p < kPlanes; ++p) DctInverse8<Lanes16>(f[p]);
#pragma GCC unroll 3
        for (int p = 0; p < kPlanes; ++p) Transpose(f[p]);
#pragma GCC unroll 3
        for (int p = 0; p < kPlanes; ++p) DctInverse8<Lanes16>(f[p]);
#pragma GCC unroll 3
        for (int p = 0; p < kPlanes; ++p) Transpose(f[p]);
#pragma GCC unroll 3
        for (int p = 0; p < kPlanes; ++p)
#pragma GCC unroll 8
            for (int r = 0; r < 8; ++r) v[p][r] = _mm512_cvtps_epi32(f[p][r]);
    }
}

template <BlockTransform kTransform, ShrinkForm kForm, TermForm kTerm>
void DenoisePair(const int16_t* source, int16_t* sums, ptrdiff_t row_stride, const ShrinkLookup& lookup,
                 __m512i low16) {
    const __m512i split_ycb = _mm512_loadu_si512(kPairSplit.ycb);
    const __m512i split_cr = _mm512_loadu_si512(kPairSplit.cr);
    __m512i planes[3][8];  // Y, Cb, Cr
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        const int16_t* row = source + r * row_stride;
        PrefetchAhead(row);
        const __m512i first = _mm512_loadu_si512(row);
        const __m512i second = _mm512_loadu_si512(row + 16);
        const __m512i ycb = _mm512_permutex2var_epi16(first, split_ycb, second);
        planes[0][r] = _mm512_cvtepi16_epi32(_mm512_castsi512_si256(ycb));
        planes[1][r] = _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(ycb, 1));
        planes[2][r] =
            _mm512_cvtepi16_epi32(_mm512_castsi512_si256(_mm512_permutex2var_epi16(first, split_cr, second)));
    }
    DenoisePlanes<kTransform, kForm, 3>(planes, lookup);
    // The saturating packs limit each reconstruction to the 16-bit range.
    __m512i ycb[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) ycb[r] = _mm512_packs_epi32(planes[0][r], planes[1][r]);
#pragma GCC unroll 4
    for (int r = 0; r < 8; r += 2) {
        const __m512i crs = _mm512_packs_epi32(planes[2][r], planes[2][r + 1]);
#pragma GCC unroll 2
        for (int parity = 0; parity < 2; ++parity) {
            int16_t* row = sums + (r + parity) * row_stride;
            PrefetchAhead(row);
            const __m512i low =
                _mm512_permutex2var_epi16(ycb[r + parity], _mm512_loadu_si512(kPairMerge.low[parity]), crs);
            const __m512i high =
                _mm512_permutex2var_epi16(ycb[r + parity], _mm512_loadu_si512(kPairMerge.high[parity]), crs);
            _mm512_storeu_si512(row, AddWeightedTerms<kTerm, Lanes16>(_mm512_loadu_si512(row), low, low16));
            const __m512i last = _mm512_zextsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 32)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 32),
                                _mm512_castsi512_si256(AddWeightedTerms<kTerm, Lanes16>(last, high, low16)));
        }
    }
}

// The single-block kernels one after the other: the odd block at a row's
// end, and weights the 16-bit terms do not cover.
constexpr auto kBlockRowOfBlocks =
    BlockRowOf<LoadBlock, WhtYCbCr, ForwardDctYCbCr, InverseDctYCbCr, ShrinkBlock, AccumulateBlock>;

template <BlockTransform kTransform, ShrinkForm kForm, TermForm kTerm>
void DenoisePairs(const int16_t* source, int16_t* sums, ptrdiff_t row_stride, int32_t blocks,
                  const ShrinkLookup& lookup, int32_t weight) {
    const __m512i low16 = _mm512_set1_epi16(TermWeightOf(weight).low);
    int32_t b = 0;
    for (; b + 2 <= blocks; b += 2)
        DenoisePair<kTransform, kForm, kTerm>(source + 24 * b, sums + 24 * b, row_stride, lookup, low16);
    if (b < blocks) kBlockRowOfBlocks(source + 24 * b, sums + 24 * b, row_stride, 1, kTransform, lookup, weight);
}

template <BlockTransform kTransform>
void BlockRowWith(const int16_t* source, int16_t* sums, ptrdiff_t row_stride, int32_t blocks,
                  const ShrinkLookup& lookup, int32_t weight) {
    const auto with_shrink = [&](auto form) {
        constexpr ShrinkForm kForm = decltype(form)::value;
        WithTermForm(
            weight,
            [&](auto term) {
                DenoisePairs<kTransform, kForm, decltype(term)::value>(source, sums, row_stride, blocks, lookup,
                                                                       weight);
            },
            [&] { kBlockRowOfBlocks(source, sums, row_stride, blocks, kTransform, lookup, weight); });
    };
    switch (lookup.arithmetic.form) {
        case kShrinkSoft: with_shrink(std::integral_constant<ShrinkForm, kShrinkSoft>{}); return;
        case kShrinkGarrote: with_shrink(std::integral_constant<ShrinkForm, kShrinkGarrote>{}); return;
        case kShrinkByTable: with_shrink(std::integral_constant<ShrinkForm, kShrinkByTable>{}); return;
    }
}

void BlockRow(const int16_t* source, int16_t* sums, ptrdiff_t row_stride, int32_t blocks, BlockTransform transform,
              const ShrinkLookup& lookup, int32_t weight) {
    if (transform == BlockTransform::kWht)
        BlockRowWith<BlockTransform::kWht>(source, sums, row_stride, blocks, lookup, weight);
    else
        BlockRowWith<BlockTransform::kDct>(source, sums, row_stride, blocks, lookup, weight);
}

}  // namespace

const BlockKernels kAvx512Kernels = {LoadBlock,   WhtYCbCr,        ForwardDctYCbCr, InverseDctYCbCr,
                                     ShrinkBlock, AccumulateBlock, AccumulateRow,   BlockRow};

}  // namespace tessolve
