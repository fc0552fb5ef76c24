// SSE2 kernels: eight samples per step. There is no gather before AVX2, so
// table entries are fetched one by one; all arithmetic is 16-bit products
// summed in pairs into 32 bits (pmaddwd), which the table ranges allow.
#include <emmintrin.h>

#include "velmar/line_kernels.h"
#include "velmar/line_model.h"

namespace velmar {
namespace {

// Cores that VectorKernels turns into kSse2Kernels; loops step by eight samples and leave the last
// fewer than eight to the scalar helpers.
struct Sse2Cores {
    static __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

    // Differences clamped to the table's reach; the saturating subtraction
    // only ever saturates values that the clamp moves anyway.
    static __m128i ClampedDifference(__m128i samples, __m128i centre) {
        const __m128i d = _mm_subs_epi16(samples, centre);
        return _mm_min_epi16(_mm_max_epi16(d, _mm_set1_epi16(-kDiffTableReach)), _mm_set1_epi16(kDiffTableReach));
    }

    // Weight a goes in the low 16 bits and b in the high 16 bits of each 32-bit lane, so pmaddwd
    // on interleaved x, y samples yields x * a + y * b; e.g. WeightPair(1, 4) is 0x00040001.
    // Weights are cut to 16 bits.
    static __m128i WeightPair(int32_t a, int32_t b) {
        return _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(a)) |
                                                   (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16)));
    }

    // centre + (sum >> 16), saturated to 16 bits.
    static __m128i Finish(__m128i centre, __m128i sum_lo, __m128i sum_hi) {
        // Unpacking with itself and shifting by 16 sign-extends samples 0-3; the next line does
        // 4-7. With one 128-bit lane the pack puts them straight back in order.
        const __m128i c_lo = _mm_srai_epi32(_mm_unpacklo_epi16(centre, centre), 16);
        const __m128i c_hi = _mm_srai_epi32(_mm_unpackhi_epi16(centre, centre), 16);
        // Arithmetic shift: negative sums round down, e.g. -1 >> 16 is -1.
        return _mm_packs_epi32(_mm_add_epi32(c_lo, _mm_srai_epi32(sum_lo, 16)),
                               _mm_add_epi32(c_hi, _mm_srai_epi32(sum_hi, 16)));
    }

    // The differences are clamped in vectors, the entries fetched one by one.
    static void PairEntries(const int16_t* a, const int16_t* b, const int32_t* diff, int16_t* out, int count) {
        int j = 0;
        for (; j + 8 <= count; j += 8) {
            // Aligned stack buffer so the clamped differences can be read as plain integers.
            alignas(16) int16_t d[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(d), ClampedDifference(Load(b + j), Load(a + j)));
            // Each d[k] is within ±kDiffTableReach, so diff[d[k]] stays inside the table around
            // its difference-0 entry; the entries fit 16 bits.
            for (int k = 0; k < 8; ++k) out[j + k] = static_cast<int16_t>(diff[d[k]]);
        }
        PairEntriesScalar(a, b, diff, out, j, count);
    }

    static void Flux(const int16_t* centre, const EntryTaps& taps, int16_t* out, int count) {
        int i = 0;
        for (; i + 8 <= count; i += 8) {
            __m128i sum_lo = _mm_setzero_si128(), sum_hi = _mm_setzero_si128();
            // Taps two at a time: unpacking entries of tap k and k + 1 interleaves them per sample
            // to match WeightPair; an odd last tap pairs with zeros.
            for (int k = 0; k < taps.count; k += 2) {
                const bool pair = k + 1 < taps.count;
                const __m128i a = Load(taps.entries[k] + i);
                const __m128i b = pair ? Load(taps.entries[k + 1] + i) : _mm_setzero_si128();
                const __m128i w = WeightPair(taps.weight[k], pair ? taps.weight[k + 1] : 0);
                sum_lo = _mm_add_epi32(sum_lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w));
                sum_hi = _mm_add_epi32(sum_hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Finish(Load(centre + i), sum_lo, sum_hi));
        }
        FluxEntriesScalar(centre, taps, out, i, count);
    }

    // The guided form: each tap's weight is its entry times the spatial weight, computed per
    // sample, and it multiplies the image difference sample - centre rather than a flux entry.
    static void Guided(const int16_t* centre, const EntryTaps& taps, int16_t* out, int count) {
        const __m128i max = _mm_set1_epi16(32767), min = _mm_set1_epi16(-32768);
        int i = 0;
        for (; i + 8 <= count; i += 8) {
            const __m128i c = Load(centre + i);
            __m128i sum_lo = _mm_setzero_si128(), sum_hi = _mm_setzero_si128(), extreme = _mm_setzero_si128();
            for (int k = 0; k < taps.count; k += 2) {
                const bool pair = k + 1 < taps.count;
                // weight = entry * kernel <= 256 * 85 fits 16 bits.
                const __m128i wa =
                    _mm_mullo_epi16(Load(taps.entries[k] + i), _mm_set1_epi16(static_cast<int16_t>(taps.weight[k])));
                const __m128i wb = pair ? _mm_mullo_epi16(Load(taps.entries[k + 1] + i),
                                                          _mm_set1_epi16(static_cast<int16_t>(taps.weight[k + 1])))
                                        : _mm_setzero_si128();
                // Saturating; a lane pinned at 32767 or -32768 may not be the true difference.
                const __m128i sa = _mm_subs_epi16(Load(taps.samples[k] + i), c);
                const __m128i sb = pair ? _mm_subs_epi16(Load(taps.samples[k + 1] + i), c) : _mm_setzero_si128();
                // Any flagged lane marks the block, including exact differences at those limits,
                // which then just take the scalar path.
                extreme = _mm_or_si128(extreme, _mm_or_si128(_mm_cmpeq_epi16(sa, max), _mm_cmpeq_epi16(sa, min)));
                extreme = _mm_or_si128(extreme, _mm_or_si128(_mm_cmpeq_epi16(sb, max), _mm_cmpeq_epi16(sb, min)));
                sum_lo = _mm_add_epi32(sum_lo, _mm_madd_epi16(_mm_unpacklo_epi16(sa, sb), _mm_unpacklo_epi16(wa, wb)));
                sum_hi = _mm_add_epi32(sum_hi, _mm_madd_epi16(_mm_unpackhi_epi16(sa, sb), _mm_unpackhi_epi16(wa, wb)));
            }
            // Image differences beyond 16 bits could overflow the 32-bit sum:
            // those samples take the exact scalar path.
            if (_mm_movemask_epi8(extreme) != 0) {
                // The scalar helper recomputes all eight samples; continue skips the vector store.
                GuidedEntriesScalar(centre, taps, out, i, i + 8);
                continue;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Finish(c, sum_lo, sum_hi));
        }
        GuidedEntriesScalar(centre, taps, out, i, count);
    }

    // Same pairing as the AVX kernels: 1 and 4 on r0, r1, 6 and 4 on r2, r3, and 1 on r4 paired
    // with zero, giving r0 + 4 r1 + 6 r2 + 4 r3 + r4 per 32-bit lane.
    static void Blur5(const int16_t* const* rows, int16_t* out, int count) {
        const __m128i w01 = WeightPair(1, 4), w23 = WeightPair(6, 4), w4 = WeightPair(1, 0);
        const __m128i zero = _mm_setzero_si128();
        int i = 0;
        for (; i + 8 <= count; i += 8) {
            const __m128i r0 = Load(rows[0] + i), r1 = Load(rows[1] + i), r2 = Load(rows[2] + i);
            const __m128i r3 = Load(rows[3] + i), r4 = Load(rows[4] + i);
            const __m128i lo = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r0, r1), w01),
                                                           _mm_madd_epi16(_mm_unpacklo_epi16(r2, r3), w23)),
                                             _mm_madd_epi16(_mm_unpacklo_epi16(r4, zero), w4));
            const __m128i hi = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r0, r1), w01),
                                                           _mm_madd_epi16(_mm_unpackhi_epi16(r2, r3), w23)),
                                             _mm_madd_epi16(_mm_unpackhi_epi16(r4, zero), w4));
            // Shifting by 4 divides the 16-weight sum, so each result lies within the input range
            // and the pack never saturates.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_packs_epi32(_mm_srai_epi32(lo, 4), _mm_srai_epi32(hi, 4)));
        }
        Blur5Scalar(rows, out, i, count);
    }
};

}  // namespace

// Assembled by VectorKernels from Sse2Cores.
const LineKernels kSse2Kernels = VectorKernels<Sse2Cores>::kKernels;

}  // namespace velmar
