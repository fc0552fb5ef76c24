// The AVX2 loops of ConversionRows, compiled once per instruction set that
// has AVX2: conversion_rows_avx2.cpp and conversion_rows_avx512.cpp each
// include this inside an anonymous namespace after conversion_rows_body.h,
// so that the AVX-512 record has them for the slots it does not port
// without reaching into another file's record at start-up.
//
// Rounding to samples and codes, the RGB matrix, the tridiagonal solve,
// both tents and the horizontal interpolation of interleaved lines are in
// intrinsics. Built without FMA, so every product is rounded before it is
// added, as in the plain loops. Loops that the AVX-512 file replaces are
// marked [[maybe_unused]] there.

// floor(v + 0.5) clamped to lo..hi, as int32; exact, since the clamped
// floor is an integer well inside int32.
inline __m128i Rounded4(__m256d v, __m256d lo, __m256d hi) {
    // Adding 0.5 and then rounding toward negative infinity gives floor(v + 0.5), the same result
    // as SampleOf and CodeOf. For example, 2.5 becomes 3.0 and -2.5 becomes -2.0.
    __m256d t = _mm256_round_pd(_mm256_add_pd(v, _mm256_set1_pd(0.5)), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    // The clamp comes before the conversion, so every lane reaches the pack already in range.
    // Samples8 clamps to -32768..32767 and Codes8 to 0..max, so the saturating packs never alter a
    // value.
    t = _mm256_min_pd(_mm256_max_pd(t, lo), hi);
    // The value is already an integer, so the conversion is exact whatever the current rounding
    // mode is.
    return _mm256_cvtpd_epi32(t);
}

inline __m128i Samples8(__m256d v0, __m256d v1) {
    // Lanes 0..3 of the result come from v0 and lanes 4..7 from v1.
    const __m256d lo = _mm256_set1_pd(-32768.0), hi = _mm256_set1_pd(32767.0);
    return _mm_packs_epi32(Rounded4(v0, lo, hi), Rounded4(v1, lo, hi));
}

inline __m128i Codes8(__m256d v0, __m256d v1, double max) {
    // The unsigned pack keeps the clamped 0..max values unchanged only while max is below 65536,
    // which is CodeOf's contract too.
    const __m256d lo = _mm256_setzero_pd(), hi = _mm256_set1_pd(max);
    return _mm_packus_epi32(Rounded4(v0, lo, hi), Rounded4(v1, lo, hi));
}

// step is counted in int16_t elements. With step 1 the eight values are stored contiguously. Any
// other step scatters them one by one, as RgbToHostAvx2 does with step 3 to fill one field of each
// pixel.
inline void Store8(__m128i values, int16_t* out, ptrdiff_t step) {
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
    // Interleaving cb with cr makes each int32_t a (Cb, Cr) pair with Cb in the low half. Each
    // pair goes out as one 4-byte copy starting at the pixel's cb, so its Y is not touched.
    alignas(16) int32_t pairs[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs), _mm_unpacklo_epi16(cb, cr));
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs + 4), _mm_unpackhi_epi16(cb, cr));
    for (int j = 0; j < 8; ++j)
        std::memcpy(reinterpret_cast<unsigned char*>(out + j) + offsetof(PixelYC, cb), &pairs[j], sizeof pairs[j]);
}

[[maybe_unused]] void ChromaToHostAvx2(const double* const* a, const double* const* b, double w0, double w1,
                                       PixelYC* out, int n) {
    const double* a_cb = a[0];
    const double* a_cr = a[1];
    int x = 0;
    // When w0 is 1.0 only a is read, exactly as in ChromaToHost, so the second line is never
    // loaded.
    if (w0 == 1.0) {
        for (; x + 8 <= n; x += 8)
            StoreChroma8(Samples8(_mm256_loadu_pd(a_cb + x), _mm256_loadu_pd(a_cb + x + 4)),
                         Samples8(_mm256_loadu_pd(a_cr + x), _mm256_loadu_pd(a_cr + x + 4)), out + x);
    } else {
        const double* b_cb = b[0];
        const double* b_cr = b[1];
        const __m256d v0 = _mm256_set1_pd(w0), v1 = _mm256_set1_pd(w1);
        auto lerp = [&](const double* p, const double* q) {
            // Computed as w0 * a + w1 * b in the plain loop's order, with no fused multiply-add,
            // so each sample matches ChromaToHost.
            return _mm256_add_pd(_mm256_mul_pd(v0, _mm256_loadu_pd(p)), _mm256_mul_pd(v1, _mm256_loadu_pd(q)));
        };
        for (; x + 8 <= n; x += 8)
            StoreChroma8(Samples8(lerp(a_cb + x, b_cb + x), lerp(a_cb + x + 4, b_cb + x + 4)),
                         Samples8(lerp(a_cr + x, b_cr + x), lerp(a_cr + x + 4, b_cr + x + 4)), out + x);
    }
    if (x == n) return;
    const double* rest_a[2] = {a_cb + x, a_cr + x};
    // ChromaToHost reads b only when w0 is not 1.0, so rest_a fills both parameters here.
    if (w0 == 1.0) return ChromaToHost(rest_a, rest_a, w0, w1, out + x, n - x);
    const double* rest_b[2] = {b[0] + x, b[1] + x};
    ChromaToHost(rest_a, rest_b, w0, w1, out + x, n - x);
}

// Interleaved lanes in groups of eight: four full-grid samples at a time,
// interpolated as vectors across a group's lanes and transposed in 4x4
// blocks onto the lines.
void InterpolateLanesAvx2(const double* lanes_data, int lanes, int full_length, const int* left, const double* weight0,
                          const double* weight1, double* out, ptrdiff_t out_stride) {
    // Lanes are handled in groups of eight, so any other count goes entirely to the plain loop.
    if (lanes % 8 != 0)
        return InterpolateLanes(lanes_data, lanes, full_length, left, weight0, weight1, out, out_stride);
    int x = 0;
    for (; x + 4 <= full_length; x += 4) {
        for (int group = 0; group < lanes; group += 8) {
            __m256d v[2][4];
            for (int j = 0; j < 4; ++j) {
                // lanes_data holds full-grid position k of lane r at k * lanes + r. s therefore
                // points at lane group of grid position left[x + j].
                const double* s = lanes_data + static_cast<ptrdiff_t>(left[x + j]) * lanes + group;
                const double w0 = weight0[x + j];
                // On this path the next grid position (s + lanes) is not read, as in the plain
                // loop. An output whose left sample is the last grid position therefore reads
                // nothing past it.
                if (w0 == 1.0) {
                    v[0][j] = _mm256_loadu_pd(s);
                    v[1][j] = _mm256_loadu_pd(s + 4);
                } else {
                    const __m256d c0 = _mm256_set1_pd(w0), c1 = _mm256_set1_pd(weight1[x + j]);
                    // After this step v[h][j] holds lanes group + 4h .. group + 4h + 3 at position
                    // x + j. The products are added in the plain loop's order.
                    v[0][j] = _mm256_add_pd(_mm256_mul_pd(c0, _mm256_loadu_pd(s)),
                                            _mm256_mul_pd(c1, _mm256_loadu_pd(s + lanes)));
                    v[1][j] = _mm256_add_pd(_mm256_mul_pd(c0, _mm256_loadu_pd(s + 4)),
                                            _mm256_mul_pd(c1, _mm256_loadu_pd(s + lanes + 4)));
                }
            }
            for (int h = 0; h < 2; ++h) {
                // unpacklo gives [v0[0], v1[0], v0[2], v1[2]] and unpackhi gives [v0[1], v1[1],
                // v0[3], v1[3]]. Joining the low 128-bit halves (0x20) of t0 and t2 gives lane 0
                // at positions x..x+3. Joining the high halves (0x31) gives lane 2. t1 and t3 give
                // lanes 1 and 3 the same way.
                const __m256d t0 = _mm256_unpacklo_pd(v[h][0], v[h][1]), t1 = _mm256_unpackhi_pd(v[h][0], v[h][1]);
                const __m256d t2 = _mm256_unpacklo_pd(v[h][2], v[h][3]), t3 = _mm256_unpackhi_pd(v[h][2], v[h][3]);
                double* line = out + (group + 4 * h) * out_stride + x;
                _mm256_storeu_pd(line, _mm256_permute2f128_pd(t0, t2, 0x20));
                _mm256_storeu_pd(line + out_stride, _mm256_permute2f128_pd(t1, t3, 0x20));
                _mm256_storeu_pd(line + 2 * out_stride, _mm256_permute2f128_pd(t0, t2, 0x31));
                _mm256_storeu_pd(line + 3 * out_stride, _mm256_permute2f128_pd(t1, t3, 0x31));
            }
        }
    }
    // left holds absolute grid positions, so only the output-side arrays and out are offset for
    // the tail.
    if (x < full_length)
        InterpolateLanes(lanes_data, lanes, full_length - x, left + x, weight0 + x, weight1 + x, out + x, out_stride);
}

[[maybe_unused]] void ToCodesAvx2(const double* v, double offset, double scale, double max, uint16_t* out, int n) {
    const __m256d o = _mm256_set1_pd(offset), s = _mm256_set1_pd(scale);
    // offset + v * scale, in the same order as ToCodes.
    auto code = [&](int x) { return _mm256_add_pd(o, _mm256_mul_pd(_mm256_loadu_pd(v + x), s)); };
    int x = 0;
    for (; x + 8 <= n; x += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), Codes8(code(x), code(x + 4), max));
    for (; x < n; ++x) out[x] = CodeOf(offset + v[x] * scale, max);
}

[[maybe_unused]] void RgbToHostAvx2(const double* r, const double* g, const double* b, const RgbMatrix& matrix,
                                    PixelYC* out, int n) {
    const __m256d kr = _mm256_set1_pd(matrix.kr), kg = _mm256_set1_pd(matrix.kg), kb = _mm256_set1_pd(matrix.kb);
    const __m256d cbd = _mm256_set1_pd(matrix.cb_divisor), crd = _mm256_set1_pd(matrix.cr_divisor);
    const __m256d unit = _mm256_set1_pd(4096.0);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        __m256d y[2], cb[2], cr[2];
        for (int j = 0; j < 2; ++j) {
            const __m256d rv = _mm256_loadu_pd(r + x + 4 * j), gv = _mm256_loadu_pd(g + x + 4 * j),
                          bv = _mm256_loadu_pd(b + x + 4 * j);
            // (kr * r + kg * g) + kb * b, grouped as the plain loop's left-to-right sum so that
            // each luma matches it.
            const __m256d luma =
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(kr, rv), _mm256_mul_pd(kg, gv)), _mm256_mul_pd(kb, bv));
            y[j] = _mm256_mul_pd(luma, unit);
            cb[j] = _mm256_mul_pd(_mm256_div_pd(_mm256_sub_pd(bv, luma), cbd), unit);
            cr[j] = _mm256_mul_pd(_mm256_div_pd(_mm256_sub_pd(rv, luma), crd), unit);
        }
        // Each PixelYC is handled as three int16_t (Y, Cb, Cr). Store8 with step 3 from fields,
        // fields + 1 and fields + 2 writes one field of all eight pixels.
        int16_t* fields = reinterpret_cast<int16_t*>(out + x);
        Store8(Samples8(y[0], y[1]), fields, 3);
        Store8(Samples8(cb[0], cb[1]), fields + 1, 3);
        Store8(Samples8(cr[0], cr[1]), fields + 2, 3);
    }
    // Called even when no pixels remain; with n - x equal to 0 the plain loop does nothing.
    RgbToHost(r + x, g + x, b + x, matrix, out + x, n - x);
}

[[maybe_unused]] void HostToRgbAvx2(const PixelYC* in, const RgbMatrix& matrix, const double* max, uint16_t* r,
                                    uint16_t* g, uint16_t* b, int n) {
    const __m256d kr = _mm256_set1_pd(matrix.kr), kg = _mm256_set1_pd(matrix.kg), kb = _mm256_set1_pd(matrix.kb);
    const __m256d crf = _mm256_set1_pd(matrix.cr_divisor), cbf = _mm256_set1_pd(matrix.cb_divisor);
    const __m256d unit = _mm256_set1_pd(4096.0);
    const __m256d max_r = _mm256_set1_pd(max[0]), max_g = _mm256_set1_pd(max[1]), max_b = _mm256_set1_pd(max[2]);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        __m256d red[2], green[2], blue[2];
        for (int j = 0; j < 2; ++j) {
            const PixelYC* p = in + x + 4 * j;
            // _mm256_set_pd lists lanes from the last, so lane j holds p[j]. The loop divides by
            // 4096 rather than multiplying by a reciprocal, matching the plain loop's operation.
            const __m256d luma = _mm256_div_pd(_mm256_set_pd(p[3].y, p[2].y, p[1].y, p[0].y), unit);
            const __m256d cb = _mm256_div_pd(_mm256_set_pd(p[3].cb, p[2].cb, p[1].cb, p[0].cb), unit);
            const __m256d cr = _mm256_div_pd(_mm256_set_pd(p[3].cr, p[2].cr, p[1].cr, p[0].cr), unit);
            const __m256d rv = _mm256_add_pd(luma, _mm256_mul_pd(crf, cr));
            const __m256d bv = _mm256_add_pd(luma, _mm256_mul_pd(cbf, cb));
            const __m256d gv =
                _mm256_div_pd(_mm256_sub_pd(_mm256_sub_pd(luma, _mm256_mul_pd(kr, rv)), _mm256_mul_pd(kb, bv)), kg);
            // Each component is scaled to its code range here. Codes8 then rounds the value and
            // clamps it to that component's own max.
            red[j] = _mm256_mul_pd(rv, max_r);
            green[j] = _mm256_mul_pd(gv, max_g);
            blue[j] = _mm256_mul_pd(bv, max_b);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + x), Codes8(red[0], red[1], max[0]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g + x), Codes8(green[0], green[1], max[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + x), Codes8(blue[0], blue[1], max[2]));
    }
    HostToRgb(in + x, matrix, max, r + x, g + x, b + x, n - x);
}

// Every third int16_t from p[0..24): the Cb (or Cr) of eight pixels when p
// points at the first one's Cb (or Cr).
inline __m128i Field8(const int16_t* p) {
    // Byte indices of -1 zero a result byte, so each mask fills only its own words and the three
    // shuffles can be ORed together. Words 0..2 take p[0], p[3] and p[6] from l0. Words 3..5 take
    // p[9], p[12] and p[15] from l1. Words 6 and 7 take p[18] and p[21] from l2.
    const __m128i m0 = _mm_setr_epi8(0, 1, 6, 7, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i m1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 3, 8, 9, 14, 15, -1, -1, -1, -1);
    const __m128i m2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5, 10, 11);
    const __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i l2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(l0, m0), _mm_shuffle_epi8(l1, m1)), _mm_shuffle_epi8(l2, m2));
}

void TentRowsAvx2(const int16_t* const* rows, const double* weights, int taps, ptrdiff_t step, double* out, int n) {
    // Only the interleaved host layout (a step of 3 int16_t) has a vector path; every other step
    // uses the plain loop.
    if (step != 3) return TentRows(rows, weights, taps, step, out, n);
    int x = 0;
    // Field8 reads two int16_t past the eighth pixel's field: stop a pixel early.
    for (; x + 9 <= n; x += 8) {
        __m256d lo = _mm256_setzero_pd(), hi = _mm256_setzero_pd();
        for (int t = 0; t < taps; ++t) {
            const __m128i v = Field8(rows[t] + 3 * x);
            const __m256d w = _mm256_set1_pd(weights[t]);
            // The low four words are sign-extended for pixels x..x+3. The accumulator starts at
            // zero and each tap's product is added in tap order, matching TentRows' 0.0 + w *
            // sample.
            lo = _mm256_add_pd(lo, _mm256_mul_pd(w, _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(v))));
            // Shifting right by 8 bytes brings the words of pixels x+4..x+7 down to the low half.
            hi = _mm256_add_pd(hi, _mm256_mul_pd(w, _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(_mm_srli_si128(v, 8)))));
        }
        _mm256_storeu_pd(out + x, lo);
        _mm256_storeu_pd(out + x + 4, hi);
    }
    if (x == n) return;
    // rest has room for kMaxTentTaps rows, so taps is assumed to be no larger than that.
    const int16_t* rest[kMaxTentTaps] = {};
    for (int t = 0; t < taps; ++t) rest[t] = rows[t] + 3 * x;
    TentRows(rest, weights, taps, step, out + x, n - x);
}

// The Thomas algorithm four lanes to an instruction (the compiler does not
// vectorise the plain loops across lanes when rows may overlap).
void SolveAvx2(double* data, ptrdiff_t stride, int lanes, int length, const double* lower, const double* pivot,
               const double* upper_prime) {
    // Lanes rounded down to a multiple of 4; for example, 10 lanes give 8 vector lanes and 2
    // scalar ones.
    const int vector_lanes = lanes & ~3;
    const __m256d zero = _mm256_setzero_pd();
    for (int i = 0; i < length; ++i) {
        double* row = data + i * stride;
        // Row 0 has no previous row and uses zero instead, as the plain loops do with l * 0.0.
        const double* previous = i > 0 ? row - stride : nullptr;
        const double l = lower[i], p = pivot[i];
        const __m256d lv = _mm256_set1_pd(l), pv = _mm256_set1_pd(p);
        // Forward sweep, with row = (row - l * previous) / p. Rows must be taken in ascending
        // order because each one uses the finished row above it.
        for (int r = 0; r < vector_lanes; r += 4) {
            const __m256d before = previous ? _mm256_loadu_pd(previous + r) : zero;
            _mm256_storeu_pd(row + r,
                             _mm256_div_pd(_mm256_sub_pd(_mm256_loadu_pd(row + r), _mm256_mul_pd(lv, before)), pv));
        }
        for (int r = vector_lanes; r < lanes; ++r) row[r] = (row[r] - l * (previous ? previous[r] : 0.0)) / p;
    }
    // Back substitution starts from the second-to-last row, since the last row is already final.
    // Each row subtracts u times the finished row below it. With a length of 1 this loop does
    // nothing.
    for (int i = length - 2; i >= 0; --i) {
        double* row = data + i * stride;
        const double* next = row + stride;
        const double u = upper_prime[i];
        const __m256d uv = _mm256_set1_pd(u);
        for (int r = 0; r < vector_lanes; r += 4)
            _mm256_storeu_pd(row + r,
                             _mm256_sub_pd(_mm256_loadu_pd(row + r), _mm256_mul_pd(uv, _mm256_loadu_pd(next + r))));
        for (int r = vector_lanes; r < lanes; ++r) row[r] -= u * next[r];
    }
}

// The horizontal tent for a factor of 2: four outputs at a time where the
// taps follow the pattern, each tap's samples picked from eight loaded ones.
void TentLineAvx2(const double* in, int in_length, const ChromaTap* taps, const size_t* starts,
                  const TentPattern& pattern, int n, double* out) {
    // In the pattern range, output i takes in[2 * i + offsets[k]] weighted by weights[k] for each
    // tap k. Every other case goes to the per-output taps.
    if (pattern.factor != 2 || pattern.taps < 1) return TentLine(in, in_length, taps, starts, pattern, n, out);
    // last_offset is the largest tap offset, which bounds how far the loads reach.
    int last_offset = pattern.offsets[0];
    for (int k = 1; k < pattern.taps; ++k)
        last_offset = last_offset > pattern.offsets[k] ? last_offset : pattern.offsets[k];
    const int first = pattern.first;
    int end = pattern.end < n ? pattern.end : n;
    // Loads reach 7 samples past a tap's first one (for i) and so up to
    // index 2 * (i + 3) + last_offset + 1: keep inside the line.
    while (end > first && 2 * (end - 1) + last_offset + 1 >= in_length) --end;
    // When fewer than four outputs fall in the pattern range, the whole line uses the plain loop.
    if (end - first < 4) return TentLine(in, in_length, taps, starts, pattern, n, out);
    // Outputs 0..first-1 come from the per-output taps.
    TentLine(in, in_length, taps, starts, pattern, first, out);
    int i = first;
    for (; i + 4 <= end; i += 4) {
        __m256d sum = _mm256_setzero_pd();
        for (int k = 0; k < pattern.taps; ++k) {
            const double* base = in + 2 * i + pattern.offsets[k];
            // unpacklo of base[0..3] and base[4..7] gives [b0, b4, b2, b6]. The 0xD8 permute
            // reorders it to [b0, b2, b4, b6], which are the samples for outputs i..i+3.
            const __m256d picked =
                _mm256_permute4x64_pd(_mm256_unpacklo_pd(_mm256_loadu_pd(base), _mm256_loadu_pd(base + 4)), 0xD8);
            sum = _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(pattern.weights[k]), picked));
        }
        _mm256_storeu_pd(out + i, sum);
    }
    // Covers the outputs left between the last full block and end, and every output from end to n,
    // using each output's own taps.
    for (; i < n; ++i) {
        double sum = 0.0;
        for (size_t k = starts[i]; k < starts[i + 1]; ++k) sum += taps[k].weight * in[taps[k].index];
        out[i] = sum;
    }
}
