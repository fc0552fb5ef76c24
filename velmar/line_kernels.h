// Per-line kernels of the smoother's six passes. Samples are the host's
// interleaved Y, Cb, Cr triples; each plane is filtered on its own.
//
// Horizontal kernels filter one row of `width` pixels and apply the line
// model at both ends themselves. The weighted vertical kernels filter a band
// of rows of a column and apply its end rules themselves: a tap above the
// top falls back to the centre and adds nothing, a tap past the bottom reads
// the last row. They take the band rather than one row so that a difference
// between two rows is looked up once and serves both (tap +l of row y is tap
// -l of row y + l). The blur's vertical kernel produces one row from its five
// tap rows. `count` is 3 * width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "frame/kernel_variant.h"

namespace velmar {

struct PassTables {
    const int32_t* diff;     // entry for difference 0; valid within ±kDiffTableReach
    const int32_t* spatial;  // weight of tap 0; valid for -radius..radius
    int radius;
};

// Output rows [y_begin, y_end) of a column of `height` rows. Row q of an
// image starts at its pointer + q * its pitch; pitches count samples.
struct ColumnBand {
    const int16_t* in;
    const int16_t* guide;  // guided passes only
    int16_t* out;
    ptrdiff_t in_pitch;
    ptrdiff_t guide_pitch;
    ptrdiff_t out_pitch;
    int count;  // samples per row
    int height;
    int y_begin;
    int y_end;
};

struct LineKernels {
    void (*flux_row_h)(const int16_t* in, int16_t* out, int width, const PassTables& tables);
    void (*flux_band_v)(const ColumnBand& band, const PassTables& tables);
    void (*guided_row_h)(const int16_t* in, const int16_t* guide, int16_t* out, int width, const PassTables& tables);
    void (*guided_band_v)(const ColumnBand& band, const PassTables& tables);
    // 1 4 6 4 1 blur; the vertical form takes exactly five tap rows.
    void (*blur_row_h)(const int16_t* in, int16_t* out, int width);
    void (*blur_row_v)(const int16_t* const* taps, int16_t* out, int count);
};

// Every slot of LineKernels, so that a variant may leave some null and run
// the reference for those.
inline constexpr auto kLineKernelSlots =
    std::tuple{&LineKernels::flux_row_h,    &LineKernels::flux_band_v, &LineKernels::guided_row_h,
               &LineKernels::guided_band_v, &LineKernels::blur_row_h,  &LineKernels::blur_row_v};

// The plain reference implementation, the one every faster variant must match.
extern const LineKernels kScalarKernels;
// Vector variants. They expect tables as BuildDiffTablesInto makes them
// (flux entries within -190..190, side weights below a third of the scale;
// flux tables odd, diffusivity tables even, spatial kernels symmetric).
extern const LineKernels kSse2Kernels;
extern const LineKernels kAvx2Kernels;
extern const LineKernels kAvx512Kernels;

using LineKernelRegistry = pluginkit::KernelRegistry<LineKernels, decltype(kLineKernelSlots)>;

// Every registered variant, the reference first.
const LineKernelRegistry& LineKernelVariants();

}  // namespace velmar
