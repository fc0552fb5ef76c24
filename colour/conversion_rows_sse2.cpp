// The row loops with SSE2 where the compiler alone does poorly: rounding to
// samples and codes, and the RGB matrix. SSE2 has no floor, so it truncates
// values clamped to a range just wider than the result and corrects the
// negative ones, which gives the floor exactly.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "colour/conversion_rows.h"

namespace yc {
namespace {
#include "colour/conversion_rows_body.h"

// floor(value) of two values already clamped to int32 range.
inline __m128i Floor2(__m128d t) {
    // cvttpd puts the two truncations in the low int32 lanes and zeros the upper two; inputs
    // outside int32 would not truncate to their value, hence the callers' clamp.
    const __m128i truncated = _mm_cvttpd_epi32(t);
    const __m128d back = _mm_cvtepi32_pd(truncated);
    // All ones (-1) in the low two int32 lanes where truncation rounded up.
    const __m128i above = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpgt_pd(back, t)), _MM_SHUFFLE(3, 3, 2, 0));
    // Example t = -2.5: truncated -2, back -2.0 > -2.5, mask -1, result -3; for t >= 0 truncation
    // already is the floor. The shuffle fills the upper lanes with element 3, so only lanes 0 and
    // 1 are meaningful, and callers keep just those with unpacklo_epi64.
    return _mm_add_epi32(truncated, above);
}

// Eight host samples (floor(v + 0.5), saturated to int16) from v[0..8).
inline __m128i Samples8(__m128d v0, __m128d v1, __m128d v2, __m128d v3) {
    // Clamping v + 0.5 to [-32769, 32768] keeps the floor in int32 range yet outside int16 on both
    // sides, so packs_epi32 saturates as the unclamped floor would: v = 40000 gives 32768, packed
    // to 32767; v = -1e9 gives -32769, packed to -32768.
    const __m128d half = _mm_set1_pd(0.5), low = _mm_set1_pd(-32769.0), high = _mm_set1_pd(32768.0);
    auto two = [&](__m128d v) { return Floor2(_mm_min_pd(_mm_max_pd(_mm_add_pd(v, half), low), high)); };
    // Each two() holds its pair in lanes 0 and 1; unpacklo joins v0's pair and v1's pair in input
    // order.
    const __m128i a = _mm_unpacklo_epi64(two(v0), two(v1));
    const __m128i b = _mm_unpacklo_epi64(two(v2), two(v3));
    return _mm_packs_epi32(a, b);
}

// Eight codes (floor(v + 0.5) clamped to 0..max) as uint16.
inline __m128i Codes8(__m128d v0, __m128d v1, __m128d v2, __m128d v3, double max) {
    // Same trick: -1 and max + 1 lie just outside 0..max, and the integer clamp below brings them
    // in. Example max 1023, v 1500.2: 1500.7 clamps to 1024, floors to 1024, clamps to 1023.
    const __m128d half = _mm_set1_pd(0.5), low = _mm_set1_pd(-1.0), high = _mm_set1_pd(max + 1.0);
    // A fractional max is truncated here.
    const __m128i top = _mm_set1_epi32(static_cast<int32_t>(max));
    auto two = [&](__m128d v) { return Floor2(_mm_min_pd(_mm_max_pd(_mm_add_pd(v, half), low), high)); };
    __m128i a = _mm_unpacklo_epi64(two(v0), two(v1));
    __m128i b = _mm_unpacklo_epi64(two(v2), two(v3));
    // Clamp to 0..max with compares (SSE2 has no 32-bit min/max).
    auto clamp = [&](__m128i x) {
        // The mask is all ones where x >= 0, so the only negative value left, -1, becomes 0.
        x = _mm_and_si128(x, _mm_cmpgt_epi32(x, _mm_set1_epi32(-1)));
        const __m128i over = _mm_cmpgt_epi32(x, top);
        // Selects top where x > top and x elsewhere.
        return _mm_or_si128(_mm_andnot_si128(over, x), _mm_and_si128(over, top));
    };
    a = clamp(a);
    b = clamp(b);
    // 0..65535 to uint16: shift into int16 range, pack with saturation (now
    // exact), shift back.
    const __m128i bias32 = _mm_set1_epi32(32768);
    // Example: 0 becomes -32768 and 65535 becomes 32767, both inside int16, so saturation changes
    // nothing while max is at most 65535.
    const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(a, bias32), _mm_sub_epi32(b, bias32));
    // Flipping bit 15 adds 32768 modulo 65536, so each lane reads back as the 0..65535 code in
    // uint16.
    return _mm_xor_si128(packed, _mm_set1_epi16(static_cast<int16_t>(0x8000)));
}

inline void Store8(__m128i values, int16_t* out, ptrdiff_t step) {
    // With step 1 the eight values are contiguous; otherwise they go to out[0], out[step], ...,
    // out[7 * step] through an aligned stack copy.
    if (step == 1) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), values);
        return;
    }
    alignas(16) int16_t lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), values);
    for (int j = 0; j < 8; ++j) out[j * step] = lanes[j];
}

// Cb and Cr of eight pixels, written as (Cb, Cr) pairs.
inline void StoreChroma8(__m128i cb, __m128i cr, PixelYC* out) {
    alignas(16) int32_t pairs[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs), _mm_unpacklo_epi16(cb, cr));
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs + 4), _mm_unpackhi_epi16(cb, cr));
    // Four bytes are written from the cb field on, so cr must follow cb directly in PixelYC.
    for (int j = 0; j < 8; ++j)
        std::memcpy(reinterpret_cast<unsigned char*>(out + j) + offsetof(PixelYC, cb), &pairs[j], sizeof pairs[j]);
}

// a and b each hold a cb plane then a cr plane. Each sample is w0 * a + w1 * b, rounded by
// Samples8, eight pixels a loop; the plain ChromaToHost finishes the last n % 8.
void ChromaToHostSse2(const double* const* a, const double* const* b, double w0, double w1, PixelYC* out, int n) {
    const double* a_cb = a[0];
    const double* a_cr = a[1];
    int x = 0;
    // With w0 exactly 1 the samples come from a alone, w1 is ignored and b is never read.
    if (w0 == 1.0) {
        for (; x + 8 <= n; x += 8)
            StoreChroma8(Samples8(_mm_loadu_pd(a_cb + x), _mm_loadu_pd(a_cb + x + 2), _mm_loadu_pd(a_cb + x + 4),
                                  _mm_loadu_pd(a_cb + x + 6)),
                         Samples8(_mm_loadu_pd(a_cr + x), _mm_loadu_pd(a_cr + x + 2), _mm_loadu_pd(a_cr + x + 4),
                                  _mm_loadu_pd(a_cr + x + 6)),
                         out + x);
    } else {
        const double* b_cb = b[0];
        const double* b_cr = b[1];
        const __m128d v0 = _mm_set1_pd(w0), v1 = _mm_set1_pd(w1);
        auto lerp = [&](const double* p, const double* q) {
            return _mm_add_pd(_mm_mul_pd(v0, _mm_loadu_pd(p)), _mm_mul_pd(v1, _mm_loadu_pd(q)));
        };
        for (; x + 8 <= n; x += 8)
            StoreChroma8(Samples8(lerp(a_cb + x, b_cb + x), lerp(a_cb + x + 2, b_cb + x + 2),
                                  lerp(a_cb + x + 4, b_cb + x + 4), lerp(a_cb + x + 6, b_cb + x + 6)),
                         Samples8(lerp(a_cr + x, b_cr + x), lerp(a_cr + x + 2, b_cr + x + 2),
                                  lerp(a_cr + x + 4, b_cr + x + 4), lerp(a_cr + x + 6, b_cr + x + 6)),
                         out + x);
    }
    if (x == n) return;
    const double* rest_a[2] = {a_cb + x, a_cr + x};
    // rest_a goes in twice, so b is not indexed on this path either.
    if (w0 == 1.0) return ChromaToHost(rest_a, rest_a, w0, w1, out + x, n - x);
    const double* rest_b[2] = {b[0] + x, b[1] + x};
    ChromaToHost(rest_a, rest_b, w0, w1, out + x, n - x);
}

// Each code is offset + v * scale, grouped as in the tail's CodeOf call, then rounded and clamped
// to 0..max by Codes8.
void ToCodesSse2(const double* v, double offset, double scale, double max, uint16_t* out, int n) {
    const __m128d o = _mm_set1_pd(offset), s = _mm_set1_pd(scale);
    auto code = [&](int x) { return _mm_add_pd(o, _mm_mul_pd(_mm_loadu_pd(v + x), s)); };
    int x = 0;
    for (; x + 8 <= n; x += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         Codes8(code(x), code(x + 2), code(x + 4), code(x + 6), max));
    for (; x < n; ++x) out[x] = CodeOf(offset + v[x] * scale, max);
}

// luma = kr r + kg g + kb b, cb = (b - luma) / cb_divisor and cr = (r - luma) / cr_divisor, each
// times 4096. Example: r = g = b = 1 with kr + kg + kb = 1 gives y 4096, cb 0, cr 0.
void RgbToHostSse2(const double* r, const double* g, const double* b, const RgbMatrix& matrix, PixelYC* out, int n) {
    const __m128d kr = _mm_set1_pd(matrix.kr), kg = _mm_set1_pd(matrix.kg), kb = _mm_set1_pd(matrix.kb);
    const __m128d cbd = _mm_set1_pd(matrix.cb_divisor), crd = _mm_set1_pd(matrix.cr_divisor);
    const __m128d unit = _mm_set1_pd(4096.0);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        __m128d y[4], cb[4], cr[4];
        for (int j = 0; j < 4; ++j) {
            const __m128d rv = _mm_loadu_pd(r + x + 2 * j), gv = _mm_loadu_pd(g + x + 2 * j),
                          bv = _mm_loadu_pd(b + x + 2 * j);
            const __m128d luma = _mm_add_pd(_mm_add_pd(_mm_mul_pd(kr, rv), _mm_mul_pd(kg, gv)), _mm_mul_pd(kb, bv));
            y[j] = _mm_mul_pd(luma, unit);
            cb[j] = _mm_mul_pd(_mm_div_pd(_mm_sub_pd(bv, luma), cbd), unit);
            cr[j] = _mm_mul_pd(_mm_div_pd(_mm_sub_pd(rv, luma), crd), unit);
        }
        // The pixels are addressed as int16 triples y, cb, cr, so step 3 visits the same field of
        // consecutive pixels.
        int16_t* fields = reinterpret_cast<int16_t*>(out + x);
        Store8(Samples8(y[0], y[1], y[2], y[3]), fields, 3);
        Store8(Samples8(cb[0], cb[1], cb[2], cb[3]), fields + 1, 3);
        Store8(Samples8(cr[0], cr[1], cr[2], cr[3]), fields + 2, 3);
    }
    // The remaining n % 8 pixels, possibly none.
    RgbToHost(r + x, g + x, b + x, matrix, out + x, n - x);
}

// The inverse of RgbToHostSse2: r and b follow from cr and cb, and g is solved from the luma sum.
// Each channel is scaled by max[c], then Codes8 rounds and clamps it to 0..max[c]; y 4096 with cb
// = cr = 0 gives every channel its max.
void HostToRgbSse2(const PixelYC* in, const RgbMatrix& matrix, const double* max, uint16_t* r, uint16_t* g, uint16_t* b,
                   int n) {
    const __m128d kr = _mm_set1_pd(matrix.kr), kg = _mm_set1_pd(matrix.kg), kb = _mm_set1_pd(matrix.kb);
    const __m128d crf = _mm_set1_pd(matrix.cr_divisor), cbf = _mm_set1_pd(matrix.cb_divisor);
    const __m128d unit = _mm_set1_pd(4096.0);
    const __m128d max_r = _mm_set1_pd(max[0]), max_g = _mm_set1_pd(max[1]), max_b = _mm_set1_pd(max[2]);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        __m128d red[4], green[4], blue[4];
        for (int j = 0; j < 4; ++j) {
            const PixelYC& p0 = in[x + 2 * j];
            const PixelYC& p1 = in[x + 2 * j + 1];
            // _mm_set_pd takes the high lane first, so p0 lands in lane 0 and the output keeps
            // pixel order.
            const __m128d luma = _mm_div_pd(_mm_set_pd(p1.y, p0.y), unit);
            const __m128d cb = _mm_div_pd(_mm_set_pd(p1.cb, p0.cb), unit);
            const __m128d cr = _mm_div_pd(_mm_set_pd(p1.cr, p0.cr), unit);
            const __m128d rv = _mm_add_pd(luma, _mm_mul_pd(crf, cr));
            const __m128d bv = _mm_add_pd(luma, _mm_mul_pd(cbf, cb));
            const __m128d gv = _mm_div_pd(_mm_sub_pd(_mm_sub_pd(luma, _mm_mul_pd(kr, rv)), _mm_mul_pd(kb, bv)), kg);
            red[j] = _mm_mul_pd(rv, max_r);
            green[j] = _mm_mul_pd(gv, max_g);
            blue[j] = _mm_mul_pd(bv, max_b);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + x), Codes8(red[0], red[1], red[2], red[3], max[0]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g + x), Codes8(green[0], green[1], green[2], green[3], max[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + x), Codes8(blue[0], blue[1], blue[2], blue[3], max[2]));
    }
    HostToRgb(in + x, matrix, max, r + x, g + x, b + x, n - x);
}

constexpr ConversionRows Sse2Rows() {
    // Entries not replaced below stay the plain loops; being constexpr, kSse2Rows is built at
    // compile time.
    ConversionRows rows = kPlainRows;
    rows.chroma_to_host = ChromaToHostSse2;
    rows.to_codes = ToCodesSse2;
    rows.rgb_to_host = RgbToHostSse2;
    rows.host_to_rgb = HostToRgbSse2;
    return rows;
}
constexpr ConversionRows kSse2Rows = Sse2Rows();

}  // namespace

const ConversionRows kSse2ConversionRows = kSse2Rows;

}  // namespace yc
