// AVX2 kernels: sixteen samples per step, table entries fetched with
// gathers. Sums are 16-bit products added in pairs (vpmaddwd) in the order
// of unpack, which keeps them in their 128-bit lanes, so the final pack puts
// them back in order.
#include <immintrin.h>

#include "velmar/line_kernels.h"
#include "velmar/line_model.h"

namespace velmar {
namespace {

// Static building blocks that VectorKernels<Avx2Cores> turns into kAvx2Kernels. Every loop handles
// sixteen samples per step while i + 16 <= count and hands the remaining fewer than sixteen to the
// matching scalar helper.
struct Avx2Cores {
    static __m256i Load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

    static __m256i ClampedDifference(__m256i samples, __m256i centre) {
        // Clamped to ±kDiffTableReach so each lane indexes the table relative to its difference-0
        // entry; e.g. 30000 - (-30000) saturates to 32767 and clamps to 4500, as the exact 60000
        // would.
        const __m256i d = _mm256_subs_epi16(samples, centre);
        return _mm256_min_epi16(_mm256_max_epi16(d, _mm256_set1_epi16(-kDiffTableReach)),
                                _mm256_set1_epi16(kDiffTableReach));
    }

    // Low and high halves of each lane, sign-extended to 32 bits.
    static __m256i WidenLo(__m256i v) { return _mm256_srai_epi32(_mm256_unpacklo_epi16(v, v), 16); }
    // Unpacking with itself and shifting right by 16 sign-extends; unpacks work per 128-bit lane,
    // so WidenLo holds samples 0-3 and 8-11, WidenHi 4-7 and 12-15.
    static __m256i WidenHi(__m256i v) { return _mm256_srai_epi32(_mm256_unpackhi_epi16(v, v), 16); }

    // Puts weight a in the low and weight b in the high 16 bits of every 32-bit lane, so vpmaddwd
    // on samples interleaved as x, y gives x * a + y * b; e.g. (3, -1) becomes 0xFFFF0003. Each
    // weight must fit signed 16 bits.
    static __m256i WeightPair(int32_t a, int32_t b) {
        return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(a)) |
                                                      (static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16)));
    }

    // The arithmetic shift rounds negative sums down (-1 >> 16 is -1) and packs_epi32 saturates
    // into -32768..32767; sums and centre went through the same per-lane unpacks, so the pack
    // restores sample order.
    static __m256i Finish(__m256i centre, __m256i sum_lo, __m256i sum_hi) {
        return _mm256_packs_epi32(_mm256_add_epi32(WidenLo(centre), _mm256_srai_epi32(sum_lo, 16)),
                                  _mm256_add_epi32(WidenHi(centre), _mm256_srai_epi32(sum_hi, 16)));
    }

    // Entries fit 16 bits; the gathers take the differences in order, so the
    // pack's lane interleave is undone by one permute.
    static void PairEntries(const int16_t* a, const int16_t* b, const int32_t* diff, int16_t* out, int count) {
        int j = 0;
        for (; j + 16 <= count; j += 16) {
            const __m256i d = ClampedDifference(Load(b + j), Load(a + j));
            // Scale 4 steps over int32 entries; the sign-extended indices may be negative and read
            // below diff, the difference-0 entry. lo gathers samples 0-7, hi samples 8-15.
            const __m256i lo = _mm256_i32gather_epi32(diff, _mm256_cvtepi16_epi32(_mm256_castsi256_si128(d)), 4);
            const __m256i hi = _mm256_i32gather_epi32(diff, _mm256_cvtepi16_epi32(_mm256_extracti128_si256(d, 1)), 4);
            // The per-lane pack yields entries 0-3, 8-11, 4-7, 12-15; 0xD8 reorders the qwords as
            // 0, 2, 1, 3.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j),
                                _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8));
        }
        PairEntriesScalar(a, b, diff, out, j, count);
    }

    static void Flux(const int16_t* centre, const EntryTaps& taps, int16_t* out, int count) {
        int i = 0;
        for (; i + 16 <= count; i += 16) {
            __m256i sum_lo = _mm256_setzero_si256(), sum_hi = _mm256_setzero_si256();
            // Taps go in pairs so that one vpmaddwd multiplies and adds two of them; with an odd
            // count the last pair gets a zero entry vector and zero weight, which adds nothing.
            for (int k = 0; k < taps.count; k += 2) {
                const bool pair = k + 1 < taps.count;
                const __m256i a = Load(taps.entries[k] + i);
                const __m256i b = pair ? Load(taps.entries[k + 1] + i) : _mm256_setzero_si256();
                const __m256i w = WeightPair(taps.weight[k], pair ? taps.weight[k + 1] : 0);
                sum_lo = _mm256_add_epi32(sum_lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
                sum_hi = _mm256_add_epi32(sum_hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Finish(Load(centre + i), sum_lo, sum_hi));
        }
        FluxEntriesScalar(centre, taps, out, i, count);
    }

    // Unlike Flux, the weights vary per sample: the guide's diffusivity entry times the tap's
    // spatial weight, applied to the image difference sample - centre.
    static void Guided(const int16_t* centre, const EntryTaps& taps, int16_t* out, int count) {
        const __m256i max = _mm256_set1_epi16(32767), min = _mm256_set1_epi16(-32768);
        int i = 0;
        for (; i + 16 <= count; i += 16) {
            const __m256i c = Load(centre + i);
            __m256i sum_lo = _mm256_setzero_si256(), sum_hi = _mm256_setzero_si256();
            __m256i extreme = _mm256_setzero_si256();
            for (int k = 0; k < taps.count; k += 2) {
                const bool pair = k + 1 < taps.count;
                // weight = entry * kernel <= 256 * 85 fits 16 bits.
                const __m256i wa = _mm256_mullo_epi16(Load(taps.entries[k] + i),
                                                      _mm256_set1_epi16(static_cast<int16_t>(taps.weight[k])));
                const __m256i wb = pair
                                       ? _mm256_mullo_epi16(Load(taps.entries[k + 1] + i),
                                                            _mm256_set1_epi16(static_cast<int16_t>(taps.weight[k + 1])))
                                       : _mm256_setzero_si256();
                // A saturating subtraction; a lane at exactly 32767 or -32768 may be a clipped
                // difference, and the checks below flag it even when it is exact, which only costs
                // a scalar pass.
                const __m256i sa = _mm256_subs_epi16(Load(taps.samples[k] + i), c);
                const __m256i sb = pair ? _mm256_subs_epi16(Load(taps.samples[k + 1] + i), c) : _mm256_setzero_si256();
                extreme =
                    _mm256_or_si256(extreme, _mm256_or_si256(_mm256_cmpeq_epi16(sa, max), _mm256_cmpeq_epi16(sa, min)));
                extreme =
                    _mm256_or_si256(extreme, _mm256_or_si256(_mm256_cmpeq_epi16(sb, max), _mm256_cmpeq_epi16(sb, min)));
                sum_lo = _mm256_add_epi32(
                    sum_lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(sa, sb), _mm256_unpacklo_epi16(wa, wb)));
                sum_hi = _mm256_add_epi32(
                    sum_hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(sa, sb), _mm256_unpackhi_epi16(wa, wb)));
            }
            // Image differences beyond 16 bits could overflow the 32-bit sum:
            // those samples take the exact scalar path.
            if (_mm256_movemask_epi8(extreme) != 0) {
                // All sixteen samples of the block are redone exactly; continue skips the vector
                // store so the scalar results stand.
                GuidedEntriesScalar(centre, taps, out, i, i + 16);
                continue;
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Finish(c, sum_lo, sum_hi));
        }
        GuidedEntriesScalar(centre, taps, out, i, count);
    }

    // Computes (r0 + 4 r1 + 6 r2 + 4 r3 + r4) >> 4 per sample: w01 pairs r0, r1 with 1 and 4, w23
    // pairs r2, r3 with 6 and 4, and w4 pairs r4 with a zero vector.
    static void Blur5(const int16_t* const* rows, int16_t* out, int count) {
        const __m256i w01 = _mm256_set1_epi32(1 | (4 << 16)), w23 = _mm256_set1_epi32(6 | (4 << 16));
        const __m256i w4 = _mm256_set1_epi32(1);
        const __m256i zero = _mm256_setzero_si256();
        int i = 0;
        for (; i + 16 <= count; i += 16) {
            const __m256i r0 = Load(rows[0] + i), r1 = Load(rows[1] + i), r2 = Load(rows[2] + i);
            const __m256i r3 = Load(rows[3] + i), r4 = Load(rows[4] + i);
            const __m256i lo = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(r0, r1), w01),
                                                                 _mm256_madd_epi16(_mm256_unpacklo_epi16(r2, r3), w23)),
                                                _mm256_madd_epi16(_mm256_unpacklo_epi16(r4, zero), w4));
            const __m256i hi = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(r0, r1), w01),
                                                                 _mm256_madd_epi16(_mm256_unpackhi_epi16(r2, r3), w23)),
                                                _mm256_madd_epi16(_mm256_unpackhi_epi16(r4, zero), w4));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                                _mm256_packs_epi32(_mm256_srai_epi32(lo, 4), _mm256_srai_epi32(hi, 4)));
        }
        Blur5Scalar(rows, out, i, count);
    }
};

}  // namespace

// The kernel table VectorKernels assembles around these cores.
const LineKernels kAvx2Kernels = VectorKernels<Avx2Cores>::kKernels;

}  // namespace velmar
