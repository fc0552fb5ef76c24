// The row loops with AVX-512 where the wider registers and masked 16-bit
// stores pay: eight doubles per instruction, and Cb and Cr written into the
// host's interleaved pixels with one masked store per 16 bytes instead of
// one store per pixel. Rounding is the AVX2 loops' exact floor.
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

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "colour/conversion_rows.h"

namespace yc {
namespace {
#include "colour/conversion_rows_avx2_body.h"
#include "colour/conversion_rows_body.h"

// floor(v + 0.5) clamped to lo..hi, as int32; exact, since the clamped
// floor is an integer well inside int32.
inline __m256i Rounded8(__m512d v, __m512d lo, __m512d hi) {
    __m512d t = _mm512_roundscale_pd(_mm512_add_pd(v, _mm512_set1_pd(0.5)), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    t = _mm512_min_pd(_mm512_max_pd(t, lo), hi);
    return _mm512_cvtpd_epi32(t);
}

// Eight host samples; the clamp leaves nothing for the narrowing to cut.
inline __m128i Samples8(__m512d v) {
    return _mm256_cvtepi32_epi16(Rounded8(v, _mm512_set1_pd(-32768.0), _mm512_set1_pd(32767.0)));
}

// Eight codes of 0..max (max below 65536).
inline __m128i Codes8(__m512d v, __m512d max) { return _mm256_cvtepi32_epi16(Rounded8(v, _mm512_setzero_pd(), max)); }

// Cb and Cr of eight pixels into their places, each pixel's Y untouched:
// the 24 int16_t of the pixels as three vectors, Cb word i picked as i and
// Cr word i as 8 + i, stored under masks that skip the Y words.
inline void StoreChromaMasked8(__m128i cb, __m128i cr, PixelYC* out) {
    int16_t* p = reinterpret_cast<int16_t*>(out);
    const __m128i first = _mm_setr_epi16(0, 0, 8, 0, 1, 9, 0, 2);
    const __m128i second = _mm_setr_epi16(10, 0, 3, 11, 0, 4, 12, 0);
    const __m128i third = _mm_setr_epi16(5, 13, 0, 6, 14, 0, 7, 15);
    _mm_mask_storeu_epi16(p, 0xB6, _mm_permutex2var_epi16(cb, first, cr));
    _mm_mask_storeu_epi16(p + 8, 0x6D, _mm_permutex2var_epi16(cb, second, cr));
    _mm_mask_storeu_epi16(p + 16, 0xDB, _mm_permutex2var_epi16(cb, third, cr));
}

void ChromaToHostAvx512(const double* const* a, const double* const* b, double w0, double w1, PixelYC* out, int n) {
    const double* a_cb = a[0];
    const double* a_cr = a[1];
    int x = 0;
    if (w0 == 1.0) {
        for (; x + 8 <= n; x += 8)
            StoreChromaMasked8(Samples8(_mm512_loadu_pd(a_cb + x)), Samples8(_mm512_loadu_pd(a_cr + x)), out + x);
    } else {
        const double* b_cb = b[0];
        const double* b_cr = b[1];
        const __m512d v0 = _mm512_set1_pd(w0), v1 = _mm512_set1_pd(w1);
        auto lerp = [&](const double* p, const double* q) {
            return _mm512_add_pd(_mm512_mul_pd(v0, _mm512_loadu_pd(p)), _mm512_mul_pd(v1, _mm512_loadu_pd(q)));
        };
        for (; x + 8 <= n; x += 8)
            StoreChromaMasked8(Samples8(lerp(a_cb + x, b_cb + x)), Samples8(lerp(a_cr + x, b_cr + x)), out + x);
    }
    if (x == n) return;
    const double* rest_a[2] = {a_cb + x, a_cr + x};
    if (w0 == 1.0) return ChromaToHost(rest_a, rest_a, w0, w1, out + x, n - x);
    const double* rest_b[2] = {b[0] + x, b[1] + x};
    ChromaToHost(rest_a, rest_b, w0, w1, out + x, n - x);
}

void ToCodesAvx512(const double* v, double offset, double scale, double max, uint16_t* out, int n) {
    const __m512d o = _mm512_set1_pd(offset), s = _mm512_set1_pd(scale), top = _mm512_set1_pd(max);
    int x = 0;
    for (; x + 8 <= n; x += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         Codes8(_mm512_add_pd(o, _mm512_mul_pd(_mm512_loadu_pd(v + x), s)), top));
    for (; x < n; ++x) out[x] = CodeOf(offset + v[x] * scale, max);
}

// The AVX2 loops where AVX-512 does not pay.
constexpr ConversionRows Avx512Rows() {
    ConversionRows rows = kPlainRows;
    rows.solve = SolveAvx2;
    rows.interpolate_lanes = InterpolateLanesAvx2;
    rows.tent_rows = TentRowsAvx2;
    rows.tent_line = TentLineAvx2;
    rows.chroma_to_host = ChromaToHostAvx512;
    rows.to_codes = ToCodesAvx512;
    rows.rgb_to_host = RgbToHostAvx2;
    rows.host_to_rgb = HostToRgbAvx2;
    return rows;
}
constexpr ConversionRows kAvx512Rows = Avx512Rows();

}  // namespace

const ConversionRows kAvx512ConversionRows = kAvx512Rows;

}  // namespace yc
