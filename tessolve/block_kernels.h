// Per-block kernels of the denoiser. Samples are the host's interleaved
// Y, Cb, Cr triples; `row_stride` is the distance between two rows in
// samples (three per pixel). Each plane is transformed as its own block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "frame/kernel_variant.h"

#include "tessolve/block.h"
#include "tessolve/shrink_table.h"

namespace tessolve {

// The shrink table as the kernels see it: `centre` is the entry for 0;
// coefficients beyond the table's reach are shrunk by `settings` directly.
// Vector kernels may compute the entries by `arithmetic` instead of reading
// them, unless its form is kShrinkByTable (as when left zeroed).
struct ShrinkLookup {
    const int32_t* centre;
    ShrinkSettings settings;
    ShrinkArithmetic arithmetic = {};
};

// The lookup of a table built from `settings`, with the rule's constants.
ShrinkLookup ShrinkLookupOf(const int32_t* centre, const ShrinkSettings& settings);

// The transform pair a block row runs: the Walsh-Hadamard transform (its
// own inverse) or the DCT pair.
enum class BlockTransform : int32_t { kWht = 0, kDct = 1 };

struct BlockKernels {
    // Widens the 8x8 pixels whose top-left sample is `samples` into the blocks.
    void (*load_block)(const int16_t* samples, ptrdiff_t row_stride, Block8x8* y, Block8x8* cb, Block8x8* cr);
    // Transforms of the three planes of one block, each in place.
    void (*wht_ycbcr)(Block8x8* y, Block8x8* cb, Block8x8* cr);
    void (*forward_dct_ycbcr)(Block8x8* y, Block8x8* cb, Block8x8* cr);
    void (*inverse_dct_ycbcr)(Block8x8* y, Block8x8* cb, Block8x8* cr);
    // Replaces the 63 AC coefficients of one block; the DC coefficient stays.
    void (*shrink_block)(Block8x8* block, const ShrinkLookup& lookup);
    // Adds the weighted reconstruction into the 8x8 pixels at `samples`.
    void (*accumulate_block)(const Block8x8* y, const Block8x8* cb, const Block8x8* cr, int16_t* samples,
                             ptrdiff_t row_stride, int32_t weight);
    // Adds `count` weighted source samples into `samples`.
    void (*accumulate_row)(const int16_t* source, int16_t* samples, int count, int32_t weight);
    // The whole way of `blocks` blocks side by side, 8 pixels apart, the
    // first at `source`: each is loaded, transformed, shrunk, transformed
    // back and added with `weight` into `sums` at the same place, as the
    // slots above do one after the other.
    void (*block_row)(const int16_t* source, int16_t* sums, ptrdiff_t row_stride, int32_t blocks,
                      BlockTransform transform, const ShrinkLookup& lookup, int32_t weight);
};

// Every slot of BlockKernels, so that a variant may leave some null and run
// the reference for those.
inline constexpr auto kBlockKernelSlots =
    std::tuple{&BlockKernels::load_block,        &BlockKernels::wht_ycbcr,    &BlockKernels::forward_dct_ycbcr,
               &BlockKernels::inverse_dct_ycbcr, &BlockKernels::shrink_block, &BlockKernels::accumulate_block,
               &BlockKernels::accumulate_row,    &BlockKernels::block_row};

// The plain reference implementation, the one every faster variant must match.
extern const BlockKernels kScalarKernels;
// Vector variants, equal to the reference bit for bit for every input.
extern const BlockKernels kSse2Kernels;
extern const BlockKernels kAvx2Kernels;
extern const BlockKernels kAvx512Kernels;

using BlockKernelRegistry = pluginkit::KernelRegistry<BlockKernels, decltype(kBlockKernelSlots)>;

// Every registered variant, the reference first.
const BlockKernelRegistry& BlockKernelVariants();

// The two helpers below have internal linkage on purpose: the kernel
// variants are compiled with their own instruction sets, and an inline
// function must not be merged across them (the linker could otherwise keep
// an AVX2 copy for the baseline code).
namespace {

// The coefficient after shrinking: a table load inside the table's reach,
// the rule itself beyond it.
inline int32_t ShrunkCoefficient(const ShrinkLookup& lookup, int32_t c) {
    if (c >= -kShrinkTableReach && c <= kShrinkTableReach) return lookup.centre[c];
    return ShrinkCoefficient(lookup.settings, c);
}

// One weighted term added into a sample: v is limited to the 16-bit range,
// the term is floor(v * weight / 65536), and the sum saturates instead of
// wrapping around.
inline int16_t AccumulateTerm(int16_t sample, int32_t v, int32_t weight) {
    const int64_t limited = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
    const int64_t sum = sample + ((limited * weight) >> 16);
    return static_cast<int16_t>(sum < -32768 ? -32768 : (sum > 32767 ? 32767 : sum));
}

}  // namespace
}  // namespace tessolve
