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
#include "colour/conversion_rows_body.h"
// The AVX2 loops call the plain ones for their ends.
#include "colour/conversion_rows_avx2_body.h"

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

// Y, Cb and Cr of eight pixels as the host's 24 interleaved int16_t: each
// vector takes its Y and Cb words from the pair (Y word i as i, Cb word i
// as 8 + i), then its Cr words under a mask.
inline void StorePixels8(__m128i y, __m128i cb, __m128i cr, PixelYC* out) {
    __m128i* p = reinterpret_cast<__m128i*>(out);
    const __m128i luma_blue[3] = {_mm_setr_epi16(0, 8, 0, 1, 9, 0, 2, 10), _mm_setr_epi16(0, 3, 11, 0, 4, 12, 0, 5),
                                  _mm_setr_epi16(13, 0, 6, 14, 0, 7, 15, 0)};
    const __m128i red[3] = {_mm_setr_epi16(0, 0, 0, 0, 0, 1, 0, 0), _mm_setr_epi16(2, 0, 0, 3, 0, 0, 4, 0),
                            _mm_setr_epi16(0, 5, 0, 0, 6, 0, 0, 7)};
    const __mmask8 red_words[3] = {0x24, 0x49, 0x92};
    for (int k = 0; k < 3; ++k)
        _mm_storeu_si128(
            p + k, _mm_mask_permutexvar_epi16(_mm_permutex2var_epi16(y, luma_blue[k], cb), red_words[k], red[k], cr));
}

void RgbToHostAvx512(const double* r, const double* g, const double* b, const RgbMatrix& matrix, PixelYC* out, int n) {
    const __m512d kr = _mm512_set1_pd(matrix.kr), kg = _mm512_set1_pd(matrix.kg), kb = _mm512_set1_pd(matrix.kb);
    const __m512d cbd = _mm512_set1_pd(matrix.cb_divisor), crd = _mm512_set1_pd(matrix.cr_divisor);
    const __m512d unit = _mm512_set1_pd(4096.0);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m512d rv = _mm512_loadu_pd(r + x), gv = _mm512_loadu_pd(g + x), bv = _mm512_loadu_pd(b + x);
        const __m512d luma =
            _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(kr, rv), _mm512_mul_pd(kg, gv)), _mm512_mul_pd(kb, bv));
        StorePixels8(Samples8(_mm512_mul_pd(luma, unit)),
                     Samples8(_mm512_mul_pd(_mm512_div_pd(_mm512_sub_pd(bv, luma), cbd), unit)),
                     Samples8(_mm512_mul_pd(_mm512_div_pd(_mm512_sub_pd(rv, luma), crd), unit)), out + x);
    }
    RgbToHost(r + x, g + x, b + x, matrix, out + x, n - x);
}

// One field of eight pixels (every third int16_t from `first`) as doubles:
// words 0..15 of the pixels in `low`, 16..23 in `high`.
inline __m512d Field8(__m256i low, __m256i high, int first) {
    const __m256i pick = _mm256_add_epi16(_mm256_setr_epi16(0, 3, 6, 9, 12, 15, 18, 21, 0, 0, 0, 0, 0, 0, 0, 0),
                                          _mm256_set1_epi16(static_cast<int16_t>(first)));
    const __m128i words = _mm256_castsi256_si128(_mm256_permutex2var_epi16(low, pick, high));
    return _mm512_cvtepi32_pd(_mm256_cvtepi16_epi32(words));
}

// The host's samples are integers well inside double's exact range, so
// dividing them by 4096 and multiplying by 1/4096 give the same value;
// the multiplication spares three divisions per pixel.
void HostToRgbAvx512(const PixelYC* in, const RgbMatrix& matrix, const double* max, uint16_t* r, uint16_t* g,
                     uint16_t* b, int n) {
    const __m512d kr = _mm512_set1_pd(matrix.kr), kg = _mm512_set1_pd(matrix.kg), kb = _mm512_set1_pd(matrix.kb);
    const __m512d crf = _mm512_set1_pd(matrix.cr_divisor), cbf = _mm512_set1_pd(matrix.cb_divisor);
    const __m512d per_unit = _mm512_set1_pd(1.0 / 4096.0);
    const __m512d max_r = _mm512_set1_pd(max[0]), max_g = _mm512_set1_pd(max[1]), max_b = _mm512_set1_pd(max[2]);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const int16_t* p = reinterpret_cast<const int16_t*>(in + x);
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
        const __m512d luma = _mm512_mul_pd(Field8(low, high, 0), per_unit);
        const __m512d cb = _mm512_mul_pd(Field8(low, high, 1), per_unit);
        const __m512d cr = _mm512_mul_pd(Field8(low, high, 2), per_unit);
        const __m512d rv = _mm512_add_pd(luma, _mm512_mul_pd(crf, cr));
        const __m512d bv = _mm512_add_pd(luma, _mm512_mul_pd(cbf, cb));
        const __m512d gv =
            _mm512_div_pd(_mm512_sub_pd(_mm512_sub_pd(luma, _mm512_mul_pd(kr, rv)), _mm512_mul_pd(kb, bv)), kg);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + x), Codes8(_mm512_mul_pd(rv, max_r), max_r));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g + x), Codes8(_mm512_mul_pd(gv, max_g), max_g));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + x), Codes8(_mm512_mul_pd(bv, max_b), max_b));
    }
    HostToRgb(in + x, matrix, max, r + x, g + x, b + x, n - x);
}

// The 8x8 block of doubles v[r][c] as out[c][r]: pairs of rows side by
// side, then 128-bit blocks of four rows, then the halves of eight.
inline void Transpose8x8(const __m512d v[8], __m512d out[8]) {
    // Pairs of 128-bit blocks: the first (0, 1) or second (2, 3) pair of
    // rows of a four, columns 0 and 4 or 2 and 6 (or 1 and 5, 3 and 7).
    const __m512i even_blocks = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
    const __m512i odd_blocks = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
    // Rows 2q and 2q + 1 side by side: even columns in t[2q], odd in t[2q + 1].
    __m512d t[8];
    for (int q = 0; q < 4; ++q) {
        t[2 * q] = _mm512_unpacklo_pd(v[2 * q], v[2 * q + 1]);
        t[2 * q + 1] = _mm512_unpackhi_pd(v[2 * q], v[2 * q + 1]);
    }
    // Rows 0..3 (h = 0) or 4..7 (h = 1) of columns {0, 4}, {2, 6}, {1, 5}, {3, 7}.
    __m512d s[2][4];
    for (int h = 0; h < 2; ++h) {
        const __m512d* pair = t + 4 * h;
        s[h][0] = _mm512_permutex2var_pd(pair[0], even_blocks, pair[2]);
        s[h][1] = _mm512_permutex2var_pd(pair[0], odd_blocks, pair[2]);
        s[h][2] = _mm512_permutex2var_pd(pair[1], even_blocks, pair[3]);
        s[h][3] = _mm512_permutex2var_pd(pair[1], odd_blocks, pair[3]);
    }
    constexpr int kColumns[4][2] = {{0, 4}, {2, 6}, {1, 5}, {3, 7}};
    for (int m = 0; m < 4; ++m) {
        out[kColumns[m][0]] = _mm512_shuffle_f64x2(s[0][m], s[1][m], 0x44);
        out[kColumns[m][1]] = _mm512_shuffle_f64x2(s[0][m], s[1][m], 0xEE);
    }
}

// Lines' codes in groups of eight lines, eight positions at a time: each
// line's eight values gathered from the table, then the 8x8 block
// transposed so that every position's eight lanes of the group go out as
// one store (a cache line each where lanes are eight), where the plain loop
// writes a double into eight lines per line of codes.
void LanesOfCodesAvx512(const uint16_t* const* codes, const double* values, int lanes, int length, double* out) {
    if (lanes % 8 != 0) return LanesOfCodes(codes, values, lanes, length, out);
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        for (int group = 0; group < lanes; group += 8) {
            __m512d v[8], positions[8];
            for (int r = 0; r < 8; ++r)
                v[r] = _mm512_i32gather_pd(
                    _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(codes[group + r] + i))),
                    values, 8);
            Transpose8x8(v, positions);
            for (int j = 0; j < 8; ++j)
                _mm512_storeu_pd(out + static_cast<ptrdiff_t>(i + j) * lanes + group, positions[j]);
        }
    }
    if (i == length) return;
    const uint16_t* rest[kMaxTentTaps];
    for (int r = 0; r < lanes; ++r) rest[r] = codes[r] + i;
    LanesOfCodes(rest, values, lanes, length - i, out + static_cast<ptrdiff_t>(i) * lanes);
}

// The vertical tent on one field of the host's interleaved rows, sixteen
// pixels at a time: the field's words picked from the pixels' 48 with one
// two-source permute, widened, and weighed as two vectors of eight.
void TentRowsAvx512(const int16_t* const* rows, const double* weights, int taps, ptrdiff_t step, double* out, int n) {
    if (step != 3) return TentRowsAvx2(rows, weights, taps, step, out, n);
    // Word i of the result is word 3 * i of the pixels, for i below 16
    // (_mm512_set_epi16 lists the words from the last).
    const __m512i every_third = _mm512_set_epi16(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 45, 42, 39, 36, 33, 30,
                                                 27, 24, 21, 18, 15, 12, 9, 6, 3, 0);
    int x = 0;
    // The loads reach two int16_t past the sixteenth pixel's field: stop a
    // pixel early.
    for (; x + 17 <= n; x += 16) {
        __m512d lo = _mm512_setzero_pd(), hi = _mm512_setzero_pd();
        for (int t = 0; t < taps; ++t) {
            const int16_t* p = rows[t] + 3 * x;
            const __m512i first = _mm512_loadu_si512(p);
            const __m512i rest = _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)));
            const __m512i words =
                _mm512_cvtepi16_epi32(_mm512_castsi512_si256(_mm512_permutex2var_epi16(first, every_third, rest)));
            const __m512d w = _mm512_set1_pd(weights[t]);
            lo = _mm512_add_pd(lo, _mm512_mul_pd(w, _mm512_cvtepi32_pd(_mm512_castsi512_si256(words))));
            hi = _mm512_add_pd(hi, _mm512_mul_pd(w, _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(words, 1))));
        }
        _mm512_storeu_pd(out + x, lo);
        _mm512_storeu_pd(out + x + 8, hi);
    }
    if (x == n) return;
    const int16_t* rest[kMaxTentTaps] = {};
    for (int t = 0; t < taps; ++t) rest[t] = rows[t] + 3 * x;
    TentRowsAvx2(rest, weights, taps, step, out + x, n - x);
}

// The horizontal tent for a factor of 2: eight outputs at a time where the
// taps follow the pattern, each tap's samples the even ones of sixteen.
void TentLineAvx512(const double* in, int in_length, const ChromaTap* taps, const size_t* starts,
                    const TentPattern& pattern, int n, double* out) {
    if (pattern.factor != 2 || pattern.taps < 1) return TentLine(in, in_length, taps, starts, pattern, n, out);
    int last_offset = pattern.offsets[0];
    for (int k = 1; k < pattern.taps; ++k)
        last_offset = last_offset > pattern.offsets[k] ? last_offset : pattern.offsets[k];
    const int first = pattern.first;
    int end = pattern.end < n ? pattern.end : n;
    // Loads reach 15 samples past a tap's first one (for i) and so up to
    // index 2 * (i + 7) + last_offset + 1: keep inside the line.
    while (end > first && 2 * (end - 1) + last_offset + 1 >= in_length) --end;
    if (end - first < 8) return TentLineAvx2(in, in_length, taps, starts, pattern, n, out);
    TentLine(in, in_length, taps, starts, pattern, first, out);
    const __m512i even = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    int i = first;
    for (; i + 8 <= end; i += 8) {
        __m512d sum = _mm512_setzero_pd();
        for (int k = 0; k < pattern.taps; ++k) {
            const double* base = in + 2 * i + pattern.offsets[k];
            const __m512d picked = _mm512_permutex2var_pd(_mm512_loadu_pd(base), even, _mm512_loadu_pd(base + 8));
            sum = _mm512_add_pd(sum, _mm512_mul_pd(_mm512_set1_pd(pattern.weights[k]), picked));
        }
        _mm512_storeu_pd(out + i, sum);
    }
    for (; i < n; ++i) {
        double sum = 0.0;
        for (size_t k = starts[i]; k < starts[i + 1]; ++k) sum += taps[k].weight * in[taps[k].index];
        out[i] = sum;
    }
}

// The AVX2 loops where AVX-512 does not pay.
constexpr ConversionRows Avx512Rows() {
    ConversionRows rows = kPlainRows;
    rows.solve = SolveAvx2;
    rows.lanes_of_codes = LanesOfCodesAvx512;
    rows.interpolate_lanes = InterpolateLanesAvx2;
    rows.tent_rows = TentRowsAvx512;
    rows.tent_line = TentLineAvx512;
    rows.chroma_to_host = ChromaToHostAvx512;
    rows.to_codes = ToCodesAvx512;
    rows.rgb_to_host = RgbToHostAvx512;
    rows.host_to_rgb = HostToRgbAvx512;
    return rows;
}
constexpr ConversionRows kAvx512Rows = Avx512Rows();

}  // namespace

const ConversionRows kAvx512ConversionRows = kAvx512Rows;

}  // namespace yc
