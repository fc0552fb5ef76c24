// Per-line kernels of the smoother's six passes. Samples are the host's
// interleaved Y, Cb, Cr triples; each plane is filtered on its own.
//
// Horizontal kernels filter one row of `width` pixels and apply the line
// model at both ends themselves. Vertical kernels produce one output row
// from the rows its taps read: `taps[r + l]` is the row that tap l reads
// after the end rules were applied by the caller, or null for a tap that
// falls back to the centre and so adds nothing. `count` is 3 * width.
#pragma once

#include <cstdint>

namespace velmar {

struct PassTables {
    const int32_t* diff;     // entry for difference 0; valid for -4500..4500
    const int32_t* spatial;  // weight of tap 0; valid for -radius..radius
    int radius;
};

struct LineKernels {
    void (*flux_row_h)(const int16_t* in, int16_t* out, int width, const PassTables& tables);
    void (*flux_row_v)(const int16_t* const* taps, int16_t* out, int count, const PassTables& tables);
    void (*guided_row_h)(const int16_t* in, const int16_t* guide, int16_t* out, int width,
                         const PassTables& tables);
    void (*guided_row_v)(const int16_t* const* taps, const int16_t* const* guide_taps, int16_t* out, int count,
                         const PassTables& tables);
    // 1 4 6 4 1 blur; the vertical form takes exactly five tap rows.
    void (*blur_row_h)(const int16_t* in, int16_t* out, int width);
    void (*blur_row_v)(const int16_t* const* taps, int16_t* out, int count);
};

// The plain reference implementation, the one every faster variant must match.
extern const LineKernels kScalarKernels;

// The kernels the passes use.
const LineKernels& ActiveKernels();

// A difference beyond the table's reach takes the nearest entry.
inline int32_t DiffEntry(const int32_t* diff, int32_t d) {
    if (d < -4500) d = -4500;
    if (d > 4500) d = 4500;
    return diff[d];
}

inline int16_t SaturateSample(int64_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Row index that tap `offset` of the 1 4 6 4 1 blur reads for output
// position k of a line of length n: the outermost positions mirror about
// their end sample, all others repeat it. Lines shorter than 4 only repeat.
inline int BlurTapIndex(int k, int offset, int n) {
    int q = k + offset;
    if (n >= 4 && (k == 0 || k == n - 1)) {
        if (q < 0) q = -q;
        if (q > n - 1) q = 2 * (n - 1) - q;
    }
    if (q < 0) q = 0;
    if (q > n - 1) q = n - 1;
    return q;
}

}  // namespace velmar
