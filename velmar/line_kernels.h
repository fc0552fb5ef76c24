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
#include <tuple>

#include "frame/kernel_variant.h"

namespace velmar {

struct PassTables {
    const int32_t* diff;     // entry for difference 0; valid within ±kDiffTableReach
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

// Every slot of LineKernels, so that a variant may leave some null and run
// the reference for those.
inline constexpr auto kLineKernelSlots =
    std::tuple{&LineKernels::flux_row_h,   &LineKernels::flux_row_v, &LineKernels::guided_row_h,
               &LineKernels::guided_row_v, &LineKernels::blur_row_h, &LineKernels::blur_row_v};

// The plain reference implementation, the one every faster variant must match.
extern const LineKernels kScalarKernels;
// Vector variants. They expect tables as BuildDiffTablesInto makes them
// (flux entries within -190..190, side weights below a third of the scale).
extern const LineKernels kSse2Kernels;
extern const LineKernels kAvx2Kernels;

using LineKernelRegistry = pluginkit::KernelRegistry<LineKernels, decltype(kLineKernelSlots)>;

// Every registered variant, the reference first.
const LineKernelRegistry& LineKernelVariants();

}  // namespace velmar
