// AVX-512 kernels: thirty-two samples per step, table entries fetched with
// 16-wide gathers. As in the AVX2 kernels, sums are 16-bit products added in
// pairs in the order of unpack, which the final pack undoes lane by lane.
//
// GCC's AVX-512 intrinsics fill the lanes they leave undefined from a
// variable initialised with itself, which its uninitialised-use warnings
// report wherever such an intrinsic is inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include "velmar/line_kernels.h"
#include "velmar/line_model.h"

namespace velmar {
namespace {

// The AVX-512 counterpart of the AVX2 cores for VectorKernels: each loop covers thirty-two samples
// per step and passes the final fewer than thirty-two to the scalar helpers.
struct Avx512Cores {
    static __m512i Load(const int16_t* p) { return _mm512_loadu_si512(p); }
    static void Store(int16_t* p, __m512i v) { _mm512_storeu_si512(p, v); }

    static __m512i ClampedDifference(__m512i samples, __m512i centre) {
        const __m512i d = _mm512_subs_epi16(samples, centre);
        // Same clamp as the other variants: a saturating subtraction, then ±kDiffTableReach,
        // giving an index relative to the difference-0 entry.
        return _mm512_min_epi16(_mm512_max_epi16(d, _mm512_set1_epi16(-kDiffTableReach)),
                                _mm512_set1_epi16(kDiffTableReach));
    }

    // Per-128-bit-lane unpack, as in AVX2 but over four lanes: WidenLo takes samples 0-3, 8-11,
    // 16-19 and 24-27, WidenHi the others, each sign-extended to 32 bits by the shift.
    static __m512i WidenLo(__m512i v) { return _mm512_srai_epi32(_mm512_unpacklo_epi16(v, v), 16); }
    static __m512i WidenHi(__m512i v) { return _mm512_srai_epi32(_mm512_unpackhi_epi16(v, v), 16); }

    // Weight a in the low and b in the high 16 bits of each 32-bit lane; vpmaddwd then gives one a
    // * x + b * y per lane. The casts keep 16 bits, so weights must fit signed 16-bit values.
    static __m512i WeightPair(int32_t a, int32_t b) {
        return _mm512_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(a)) |
                                                      (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16)));
    }

    // Centre plus the arithmetically shifted sum, saturated by the pack; both halves came from the
    // same per-lane unpacks, so the pack returns the samples to their order.
    static __m512i Finish(__m512i centre, __m512i sum_lo, __m512i sum_hi) {
        return _mm512_packs_epi32(_mm512_add_epi32(WidenLo(centre), _mm512_srai_epi32(sum_lo, 16)),
                                  _mm512_add_epi32(WidenHi(centre), _mm512_srai_epi32(sum_hi, 16)));
    }

    // Entries fit 16 bits, so narrowing each gather keeps them exact and in order.
    static void PairEntries(const int16_t* a, const int16_t* b, const int32_t* diff, int16_t* out, int count) {
        int j = 0;
        for (; j + 32 <= count; j += 32) {
            const __m512i d = ClampedDifference(Load(b + j), Load(a + j));
            // Unlike AVX2, the AVX-512 gather takes the index vector before the base pointer;
            // indices are signed offsets from diff, the difference-0 entry, so negative
            // differences read below it.
            const __m512i lo = _mm512_i32gather_epi32(_mm512_cvtepi16_epi32(_mm512_castsi512_si256(d)), diff, 4);
            const __m512i hi = _mm512_i32gather_epi32(_mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(d, 1)), diff, 4);
            // vpmovdw truncates each 32-bit entry to 16 bits without reordering, exact because
            // entries fit; the second half goes into the upper 256 bits.
            Store(out + j,
                  _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi32_epi16(lo)), _mm512_cvtepi32_epi16(hi), 1));
        }
        PairEntriesScalar(a, b, diff, out, j, count);
    }

    static void Flux(const int16_t* centre, const EntryTaps& taps, int16_t* out, int count) {
        int i = 0;
        for (; i + 32 <= count; i += 32) {
            __m512i sum_lo = _mm512_setzero_si512(), sum_hi = _mm512_setzero_si512();
            // Taps in pairs for one vpmaddwd each; an odd last tap is paired with a zero entry
            // vector and a zero weight.
            for (int k = 0; k < taps.count; k += 2) {
                const bool pair = k + 1 < taps.count;
                const __m512i a = Load(taps.entries[k] + i);
                const __m512i b = pair ? Load(taps.entries[k + 1] + i) : _mm512_setzero_si512();
                const __m512i w = WeightPair(taps.weight[k], pair ? taps.weight[k + 1] : 0);
                sum_lo = _mm512_add_epi32(sum_lo, _mm512_madd_epi16(_mm512_unpacklo_epi16(a, b), w));
                sum_hi = _mm512_add_epi32(sum_hi, _mm512_madd_epi16(_mm512_unpackhi_epi16(a, b), w));
            }
            Store(out + i, Finish(Load(centre + i), sum_lo, sum_hi));
        }
        FluxEntriesScalar(centre, taps, out, i, count);
    }

    // Per-sample weights from the guide's entries times the spatial weight, applied to image
    // differences; blocks whose differences may have saturated are redone by the scalar helper.
    static void Guided(const int16_t* centre, const EntryTaps& taps, int16_t* out, int count) {
        const __m512i max = _mm512_set1_epi16(32767), min = _mm512_set1_epi16(-32768);
        int i = 0;
        for (; i + 32 <= count; i += 32) {
            const __m512i c = Load(centre + i);
            __m512i sum_lo = _mm512_setzero_si512(), sum_hi = _mm512_setzero_si512();
            // One bit per 16-bit lane, so no movemask is needed as in the SSE2 and AVX2 kernels.
            __mmask32 extreme = 0;
            for (int k = 0; k < taps.count; k += 2) {
                const bool pair = k + 1 < taps.count;
                // weight = entry * kernel <= 256 * 85 fits 16 bits.
                const __m512i wa = _mm512_mullo_epi16(Load(taps.entries[k] + i),
                                                      _mm512_set1_epi16(static_cast<int16_t>(taps.weight[k])));
                const __m512i wb = pair
                                       ? _mm512_mullo_epi16(Load(taps.entries[k + 1] + i),
                                                            _mm512_set1_epi16(static_cast<int16_t>(taps.weight[k + 1])))
                                       : _mm512_setzero_si512();
                const __m512i sa = _mm512_subs_epi16(Load(taps.samples[k] + i), c);
                const __m512i sb = pair ? _mm512_subs_epi16(Load(taps.samples[k + 1] + i), c) : _mm512_setzero_si512();
                // Flags lanes whose difference sits at either 16-bit limit; a true difference of
                // exactly 32767 or -32768 is flagged too, which only costs a scalar pass.
                extreme |= _mm512_cmpeq_epi16_mask(sa, max) | _mm512_cmpeq_epi16_mask(sa, min) |
                           _mm512_cmpeq_epi16_mask(sb, max) | _mm512_cmpeq_epi16_mask(sb, min);
                sum_lo = _mm512_add_epi32(
                    sum_lo, _mm512_madd_epi16(_mm512_unpacklo_epi16(sa, sb), _mm512_unpacklo_epi16(wa, wb)));
                sum_hi = _mm512_add_epi32(
                    sum_hi, _mm512_madd_epi16(_mm512_unpackhi_epi16(sa, sb), _mm512_unpackhi_epi16(wa, wb)));
            }
            // Image differences beyond 16 bits could overflow the 32-bit sum:
            // those samples take the exact scalar path.
            if (extreme != 0) {
                // Redoes all thirty-two samples; continue skips the store so the scalar results
                // stay.
                GuidedEntriesScalar(centre, taps, out, i, i + 32);
                continue;
            }
            Store(out + i, Finish(c, sum_lo, sum_hi));
        }
        GuidedEntriesScalar(centre, taps, out, i, count);
    }

    // The 1 4 6 4 1 sum through vpmaddwd: (r0, r1) with 1 and 4, (r2, r3) with 6 and 4, (r4, 0)
    // with 1, then >> 4.
    static void Blur5(const int16_t* const* rows, int16_t* out, int count) {
        const __m512i w01 = _mm512_set1_epi32(1 | (4 << 16)), w23 = _mm512_set1_epi32(6 | (4 << 16));
        const __m512i w4 = _mm512_set1_epi32(1);
        const __m512i zero = _mm512_setzero_si512();
        int i = 0;
        for (; i + 32 <= count; i += 32) {
            const __m512i r0 = Load(rows[0] + i), r1 = Load(rows[1] + i), r2 = Load(rows[2] + i);
            const __m512i r3 = Load(rows[3] + i), r4 = Load(rows[4] + i);
            const __m512i lo = _mm512_add_epi32(_mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(r0, r1), w01),
                                                                 _mm512_madd_epi16(_mm512_unpacklo_epi16(r2, r3), w23)),
                                                _mm512_madd_epi16(_mm512_unpacklo_epi16(r4, zero), w4));
            const __m512i hi = _mm512_add_epi32(_mm512_add_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(r0, r1), w01),
                                                                 _mm512_madd_epi16(_mm512_unpackhi_epi16(r2, r3), w23)),
                                                _mm512_madd_epi16(_mm512_unpackhi_epi16(r4, zero), w4));
            // The weights add to 16, so after >> 4 every value lies between the smallest and
            // largest input sample and the saturating pack never clips.
            Store(out + i, _mm512_packs_epi32(_mm512_srai_epi32(lo, 4), _mm512_srai_epi32(hi, 4)));
        }
        Blur5Scalar(rows, out, i, count);
    }
};

}  // namespace

// Built by VectorKernels from the cores above, like the SSE2 and AVX2 tables.
const LineKernels kAvx512Kernels = VectorKernels<Avx512Cores>::kKernels;

}  // namespace velmar
