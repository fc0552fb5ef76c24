// The denoiser as a library: its settings, the state one instance owns, and
// the frame driver. The host adapter (plugin.cpp) keeps one state for the
// loaded library; any other caller may make as many as it likes.
//
// A frame is converted into an orthonormal opponent-colour basis of RGB.
// The first pass averages, over n shifted 8x8 block grids, each block's DCT
// with the coefficients below threshold * sigma set to 0; the second pass
// takes that as its pilot and averages the blocks' Wiener estimates
// N * P^2 / (P^2 + sigma^2). Both passes add every block's reconstruction as
// rounded integers, so the result depends on no order of additions.
#pragma once

#include <cstdint>

#include "drovane/kernels.h"
#include "frame/executor.h"
#include "frame/host_contract.h"
#include "frame/lookup_table.h"

namespace drovane {

struct DenoiserSettings {
    int32_t sigma;      // tenths of an 8-bit level, 0..500
    int32_t shifts;     // 1..64
    int32_t threshold;  // tenths of sigma
    int32_t wiener;     // non-zero: the second pass runs
};

// The controls as the host holds them.
DenoiserSettings SettingsFromInstance(const FilterInstance& instance);

// The settings in the planes' units, as the passes use them: the planes are
// in host units (4096 for white), 4096 / 255 to an 8-bit level.
struct ShrinkConstants {
    float threshold;  // threshold / 10 * sigma
    float sigma2;     // sigma squared
};

ShrinkConstants ShrinkConstantsOf(const DenoiserSettings& settings);

// Everything one instance of the denoiser reads while filtering.
struct DenoiserState {
    // The ShrinkConstants, null while none; its working memory holds the
    // planes (workspace.h) from one frame to the next.
    pluginkit::LookupTable table;
    BlockKernels kernels;  // the variant the workers run
};

// An empty state that runs the fastest kernels this processor supports.
DenoiserState NewDenoiserState();

// Fills the existing table from the settings (the table lifecycle's builder).
void BuildTable(DenoiserState* state, const DenoiserSettings& settings);

// Filters one frame in place in the edit image, with the state's table, which
// must exist, in the planes the state keeps (made or grown as the frame
// needs). Returns 1, or 0 when the working planes could not be allocated
// (the frame is then untouched).
int FilterFrame(DenoiserState& state, const DenoiserSettings& settings, FrameInfo* frame, pluginkit::Executor exec);

}  // namespace drovane
