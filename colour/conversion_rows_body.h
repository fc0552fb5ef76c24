// The loops of ConversionRows, compiled once per instruction set: each
// conversion_rows_*.cpp includes this inside an anonymous namespace, so every
// variant keeps its own copy. Plain C++ only, and nothing from the standard
// library that could be instantiated once and shared between the variants.
//
// Every function must compute each element exactly as the straightforward
// per-element code does (same operations in the same order, no fused
// multiply-add): only the grouping of elements into instructions may differ.

// floor(value + 0.5) clamped to -32768..32767. Truncation after clamping to
// a range just wider than the result gives the floor exactly and vectorises.
inline int16_t SampleOf(double value) {
    // Clamping t to -32769..32768 keeps the int32_t cast defined, and the later clamp brings those
    // end values back into range.
    double t = value + 0.5;
    t = t < -32769.0 ? -32769.0 : t;
    t = t > 32768.0 ? 32768.0 : t;
    int32_t i = static_cast<int32_t>(t);
    // The cast truncates toward zero, so a negative non-integer comes out one too high. For
    // example, t = -2.5 casts to -2, and since -2 > -2.5 it becomes -3.
    i -= static_cast<double>(i) > t ? 1 : 0;
    i = i < -32768 ? -32768 : i;
    i = i > 32767 ? 32767 : i;
    return static_cast<int16_t>(i);
}

// floor(value + 0.5) clamped to 0..max (max below 65536).
inline uint16_t CodeOf(double value, double max) {
    double t = value + 0.5;
    // Same scheme as SampleOf, with a range of -1..max + 1. For example, value 0.4 gives t = 0.9,
    // which truncates to code 0.
    t = t < -1.0 ? -1.0 : t;
    t = t > max + 1.0 ? max + 1.0 : t;
    int32_t i = static_cast<int32_t>(t);
    i -= static_cast<double>(i) > t ? 1 : 0;
    i = i < 0 ? 0 : i;
    const int32_t top = static_cast<int32_t>(max);
    i = i > top ? top : i;
    return static_cast<uint16_t>(i);
}

// With the lane count fixed at compile time, each row's lane loop has a known length.
template <int kLanes>
void SolveFixed(double* data, ptrdiff_t stride, int length, const double* lower, const double* pivot,
                const double* upper_prime) {
    {
        const double l = lower[0], p = pivot[0];
        // l * 0.0 puts row 0 through the same operations as the other rows and as SolveAvx2's zero
        // vector. Row 0 is written unconditionally, so length must be at least 1.
        for (int r = 0; r < kLanes; ++r) data[r] = (data[r] - l * 0.0) / p;
    }
    for (int i = 1; i < length; ++i) {
        double* row = data + i * stride;
        const double* previous = row - stride;
        const double l = lower[i], p = pivot[i];
        for (int r = 0; r < kLanes; ++r) row[r] = (row[r] - l * previous[r]) / p;
    }
    for (int i = length - 2; i >= 0; --i) {
        double* row = data + i * stride;
        const double* next = row + stride;
        const double u = upper_prime[i];
        for (int r = 0; r < kLanes; ++r) row[r] -= u * next[r];
    }
}

void Solve(double* data, ptrdiff_t stride, int lanes, int length, const double* lower, const double* pivot,
           const double* upper_prime) {
    if (lanes == 8) return SolveFixed<8>(data, stride, length, lower, pivot, upper_prime);
    {
        const double l = lower[0], p = pivot[0];
        for (int r = 0; r < lanes; ++r) data[r] = (data[r] - l * 0.0) / p;
    }
    for (int i = 1; i < length; ++i) {
        double* row = data + i * stride;
        const double* previous = row - stride;
        const double l = lower[i], p = pivot[i];
        for (int r = 0; r < lanes; ++r) row[r] = (row[r] - l * previous[r]) / p;
    }
    for (int i = length - 2; i >= 0; --i) {
        double* row = data + i * stride;
        const double* next = row + stride;
        const double u = upper_prime[i];
        for (int r = 0; r < lanes; ++r) row[r] -= u * next[r];
    }
}

// out is interleaved by position, with lane r of position i at i * lanes + r. Each code indexes
// the table values.
void LanesOfCodes(const uint16_t* const* codes, const double* values, int lanes, int length, double* out) {
    for (int r = 0; r < lanes; ++r) {
        const uint16_t* row = codes[r];
        for (int i = 0; i < length; ++i) out[static_cast<ptrdiff_t>(i) * lanes + r] = values[row[i]];
    }
}

void InterpolateLanes(const double* lanes_data, int lanes, int full_length, const int* left, const double* weight0,
                      const double* weight1, double* out, ptrdiff_t out_stride) {
    for (int r = 0; r < lanes; ++r) {
        const double* lane = lanes_data + r;
        double* line = out + r * out_stride;
        for (int x = 0; x < full_length; ++x) {
            const double* s = lane + static_cast<ptrdiff_t>(left[x]) * lanes;
            const double w0 = weight0[x];
            // s[lanes] is the same lane at the next grid position, and it is read only when w0 is
            // not 1.0.
            line[x] = w0 == 1.0 ? s[0] : w0 * s[0] + weight1[x] * s[lanes];
        }
    }
}

void ChromaToHost(const double* const* a, const double* const* b, double w0, double w1, PixelYC* out, int n) {
    const double* a_cb = a[0];
    const double* a_cr = a[1];
    if (w0 == 1.0) {
        // Only cb and cr are written; each pixel's y keeps whatever it held.
        for (int x = 0; x < n; ++x) {
            out[x].cb = SampleOf(a_cb[x]);
            out[x].cr = SampleOf(a_cr[x]);
        }
        return;
    }
    const double* b_cb = b[0];
    const double* b_cr = b[1];
    for (int x = 0; x < n; ++x) {
        out[x].cb = SampleOf(w0 * a_cb[x] + w1 * b_cb[x]);
        out[x].cr = SampleOf(w0 * a_cr[x] + w1 * b_cr[x]);
    }
}

void TentRows(const int16_t* const* rows, const double* weights, int taps, ptrdiff_t step, double* out, int n) {
    {
        const int16_t* row = rows[0];
        const double w = weights[0];
        // Starting from 0.0 + w * sample gives the same first step as the vector loops, whose
        // accumulators start at zero.
        for (int x = 0; x < n; ++x) out[x] = 0.0 + w * static_cast<double>(row[x * step]);
    }
    for (int t = 1; t < taps; ++t) {
        const int16_t* row = rows[t];
        const double w = weights[t];
        for (int x = 0; x < n; ++x) out[x] += w * static_cast<double>(row[x * step]);
    }
}

void Widen(const int16_t* in, ptrdiff_t step, double* out, int n) {
    for (int x = 0; x < n; ++x) out[x] = static_cast<double>(in[x * step]);
}

// in_length and the pattern are not used here. Output i sums the taps starting at starts[i] and
// ending before starts[i + 1], so starts needs n + 1 entries.
void TentLine(const double* in, int, const ChromaTap* taps, const size_t* starts, const TentPattern&, int n,
              double* out) {
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (size_t k = starts[i]; k < starts[i + 1]; ++k) sum += taps[k].weight * in[taps[k].index];
        out[i] = sum;
    }
}

void ToCodes(const double* v, double offset, double scale, double max, uint16_t* out, int n) {
    for (int x = 0; x < n; ++x) out[x] = CodeOf(offset + v[x] * scale, max);
}

void RgbToHost(const double* r, const double* g, const double* b, const RgbMatrix& matrix, PixelYC* out, int n) {
    const double kr = matrix.kr, kg = matrix.kg, kb = matrix.kb;
    const double cb_divisor = matrix.cb_divisor, cr_divisor = matrix.cr_divisor;
    for (int x = 0; x < n; ++x) {
        const double luma = kr * r[x] + kg * g[x] + kb * b[x];
        // Samples are fixed point with 4096 per unit; for example, luma 0.5 is stored as 2048.
        out[x].y = SampleOf(luma * 4096.0);
        out[x].cb = SampleOf((b[x] - luma) / cb_divisor * 4096.0);
        out[x].cr = SampleOf((r[x] - luma) / cr_divisor * 4096.0);
    }
}

void HostToRgb(const PixelYC* in, const RgbMatrix& matrix, const double* max, uint16_t* r, uint16_t* g, uint16_t* b,
               int n) {
    const double kr = matrix.kr, kg = matrix.kg, kb = matrix.kb;
    const double cr_factor = matrix.cr_divisor, cb_factor = matrix.cb_divisor;
    const double max_r = max[0], max_g = max[1], max_b = max[2];
    for (int x = 0; x < n; ++x) {
        const double luma = in[x].y / 4096.0;
        const double cb = in[x].cb / 4096.0;
        const double cr = in[x].cr / 4096.0;
        const double red = luma + cr_factor * cr;
        const double blue = luma + cb_factor * cb;
        const double green = (luma - kr * red - kb * blue) / kg;
        r[x] = CodeOf(red * max_r, max_r);
        g[x] = CodeOf(green * max_g, max_g);
        b[x] = CodeOf(blue * max_b, max_b);
    }
}

// Aggregate initialisation is positional, so these entries must follow the order of
// ConversionRows' members.
constexpr ConversionRows kPlainRows = {Solve, LanesOfCodes, InterpolateLanes, ChromaToHost, TentRows,
                                       Widen, TentLine,     ToCodes,          RgbToHost,    HostToRgb};
