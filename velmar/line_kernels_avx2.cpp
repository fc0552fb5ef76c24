// AVX2 kernels: sixteen samples per step, table entries fetched with
// gathers. Samples are widened with unpack and shift, which keep them in
// their 128-bit lanes, so the final pack puts them back in order.
#include <immintrin.h>

#include "velmar/line_kernels.h"
#include "velmar/line_model.h"

namespace velmar {
namespace {

struct Avx2Cores {
    static __m256i Load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

    static __m256i ClampedDifference(__m256i samples, __m256i centre) {
        const __m256i d = _mm256_subs_epi16(samples, centre);
        return _mm256_min_epi16(_mm256_max_epi16(d, _mm256_set1_epi16(-kDiffTableReach)),
                                _mm256_set1_epi16(kDiffTableReach));
    }

    // Low and high halves of each lane, sign-extended to 32 bits.
    static __m256i WidenLo(__m256i v) { return _mm256_srai_epi32(_mm256_unpacklo_epi16(v, v), 16); }
    static __m256i WidenHi(__m256i v) { return _mm256_srai_epi32(_mm256_unpackhi_epi16(v, v), 16); }

    static __m256i Gather(const int32_t* diff, __m256i index32) { return _mm256_i32gather_epi32(diff, index32, 4); }

    static __m256i Finish(__m256i centre, __m256i sum_lo, __m256i sum_hi) {
        return _mm256_packs_epi32(_mm256_add_epi32(WidenLo(centre), _mm256_srai_epi32(sum_lo, 16)),
                                  _mm256_add_epi32(WidenHi(centre), _mm256_srai_epi32(sum_hi, 16)));
    }

    static void Flux(const int16_t* centre, const TapList& taps, const int32_t* diff, int16_t* out, int count) {
        int i = 0;
        for (; i + 16 <= count; i += 16) {
            const __m256i c = Load(centre + i);
            __m256i sum_lo = _mm256_setzero_si256(), sum_hi = _mm256_setzero_si256();
            for (int k = 0; k < taps.count; ++k) {
                const __m256i d = ClampedDifference(Load(taps.samples[k] + i), c);
                const __m256i w = _mm256_set1_epi32(taps.weight[k]);
                sum_lo = _mm256_add_epi32(sum_lo, _mm256_mullo_epi32(Gather(diff, WidenLo(d)), w));
                sum_hi = _mm256_add_epi32(sum_hi, _mm256_mullo_epi32(Gather(diff, WidenHi(d)), w));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Finish(c, sum_lo, sum_hi));
        }
        FluxTapsScalar(centre, taps, diff, out, i, count);
    }

    static void Guided(const int16_t* centre, const int16_t* guide_centre, const TapList& taps, const int32_t* diff,
                       int16_t* out, int count) {
        const __m256i max = _mm256_set1_epi16(32767), min = _mm256_set1_epi16(-32768);
        int i = 0;
        for (; i + 16 <= count; i += 16) {
            const __m256i c = Load(centre + i);
            const __m256i gc = Load(guide_centre + i);
            __m256i sum_lo = _mm256_setzero_si256(), sum_hi = _mm256_setzero_si256();
            __m256i extreme = _mm256_setzero_si256();
            for (int k = 0; k < taps.count; ++k) {
                const __m256i gd = ClampedDifference(Load(taps.guide[k] + i), gc);
                const __m256i w = _mm256_set1_epi32(taps.weight[k]);
                const __m256i s = _mm256_subs_epi16(Load(taps.samples[k] + i), c);
                extreme = _mm256_or_si256(extreme,
                                          _mm256_or_si256(_mm256_cmpeq_epi16(s, max), _mm256_cmpeq_epi16(s, min)));
                const __m256i w_lo = _mm256_mullo_epi32(Gather(diff, WidenLo(gd)), w);
                const __m256i w_hi = _mm256_mullo_epi32(Gather(diff, WidenHi(gd)), w);
                sum_lo = _mm256_add_epi32(sum_lo, _mm256_mullo_epi32(WidenLo(s), w_lo));
                sum_hi = _mm256_add_epi32(sum_hi, _mm256_mullo_epi32(WidenHi(s), w_hi));
            }
            // Image differences beyond 16 bits could overflow the 32-bit sum:
            // those samples take the exact scalar path.
            if (_mm256_movemask_epi8(extreme) != 0) {
                GuidedTapsScalar(centre, guide_centre, taps, diff, out, i, i + 16);
                continue;
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Finish(c, sum_lo, sum_hi));
        }
        GuidedTapsScalar(centre, guide_centre, taps, diff, out, i, count);
    }

    static void Blur5(const int16_t* const* rows, int16_t* out, int count) {
        const __m256i w01 = _mm256_set1_epi32(1 | (4 << 16)), w23 = _mm256_set1_epi32(6 | (4 << 16));
        const __m256i w4 = _mm256_set1_epi32(1);
        const __m256i zero = _mm256_setzero_si256();
        int i = 0;
        for (; i + 16 <= count; i += 16) {
            const __m256i r0 = Load(rows[0] + i), r1 = Load(rows[1] + i), r2 = Load(rows[2] + i);
            const __m256i r3 = Load(rows[3] + i), r4 = Load(rows[4] + i);
            const __m256i lo =
                _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(r0, r1), w01),
                                                  _mm256_madd_epi16(_mm256_unpacklo_epi16(r2, r3), w23)),
                                 _mm256_madd_epi16(_mm256_unpacklo_epi16(r4, zero), w4));
            const __m256i hi =
                _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(r0, r1), w01),
                                                  _mm256_madd_epi16(_mm256_unpackhi_epi16(r2, r3), w23)),
                                 _mm256_madd_epi16(_mm256_unpackhi_epi16(r4, zero), w4));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                                _mm256_packs_epi32(_mm256_srai_epi32(lo, 4), _mm256_srai_epi32(hi, 4)));
        }
        Blur5Scalar(rows, out, i, count);
    }
};

}  // namespace

const LineKernels kAvx2Kernels = VectorKernels<Avx2Cores>::kKernels;

}  // namespace velmar
