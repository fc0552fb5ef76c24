// The denoiser's kernels. Planes are single-precision opponent-colour
// samples; sums are the integer accumulators of the reconstructions; bands
// are 8 rows of a plane part-way through a transform. A block kernel takes
// `count` horizontally adjacent 8x8 blocks, the first one's top-left element
// at the pointer given; strides are distances between two rows in elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "drovane/block.h"
#include "frame/kernel_variant.h"

namespace drovane {

struct BlockKernels {
    // Converts `count` host pixels (interleaved Y, Cb, Cr samples) into the
    // three opponent-colour planes.
    void (*to_basis_row)(const int16_t* samples, int count, float* o1, float* o2, float* o3);
    // The pilot's samples: `count` sums, each divided by `divisor`.
    void (*sums_to_plane_row)(const int32_t* sums, int count, float divisor, float* plane);
    // The result: three planes' sums divided by `divisor`, converted back to
    // host samples, rounded to the nearest and saturated to 16 bits.
    void (*from_basis_row)(const int32_t* sums1, const int32_t* sums2, const int32_t* sums3, int count, float divisor,
                           int16_t* samples);
    // The 2-D DCT in two steps, so that the grids of one row offset share
    // the first: the forward DCT down `count` columns (a multiple of 8) of
    // 8 rows of a plane into a band, then of `count` adjacent blocks of the
    // band along their rows, each block transposed on the way.
    void (*column_dct)(const float* plane, ptrdiff_t stride, int count, float* band, ptrdiff_t band_stride);
    void (*row_dct)(const float* band, ptrdiff_t band_stride, int count, CoefficientBlock* blocks);
    // Coefficients with |c| < threshold become 0; the DC coefficient stays.
    void (*hard_threshold)(CoefficientBlock* blocks, int count, float threshold);
    // Coefficients become n * p^2 / (p^2 + sigma2), p the pilot's, the DC
    // coefficient too (a faint tint is as uncertain as any other coefficient
    // near the noise level).
    void (*wiener_shrink)(CoefficientBlock* noisy, const CoefficientBlock* pilot, int count, float sigma2);
    // The inverse in the same two steps: along the rows of `count` blocks,
    // each transposed back and added into its place in a band; then down
    // `count` columns of the band (a multiple of 8), adding
    // round(kSumScale * sample) into the sums, wrapping around in 32 bits.
    void (*row_idct_add)(const CoefficientBlock* blocks, int count, float* band, ptrdiff_t band_stride);
    void (*column_idct_add)(const float* band, ptrdiff_t band_stride, int count, int32_t* sums, ptrdiff_t stride);
};

inline constexpr auto kBlockKernelSlots =
    std::tuple{&BlockKernels::to_basis_row,  &BlockKernels::sums_to_plane_row, &BlockKernels::from_basis_row,
               &BlockKernels::column_dct,    &BlockKernels::row_dct,           &BlockKernels::hard_threshold,
               &BlockKernels::wiener_shrink, &BlockKernels::row_idct_add,      &BlockKernels::column_idct_add};

// The plain reference implementation, the one every faster variant must match.
extern const BlockKernels kScalarKernels;
// Vector variants, equal to the reference bit for bit for every input.
extern const BlockKernels kSse2Kernels;
extern const BlockKernels kAvx2Kernels;
extern const BlockKernels kAvx512Kernels;

using BlockKernelRegistry = pluginkit::KernelRegistry<BlockKernels, decltype(kBlockKernelSlots)>;

// Every registered variant, the reference first.
const BlockKernelRegistry& BlockKernelVariants();

}  // namespace drovane
