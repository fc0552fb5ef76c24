// The denoiser as a library: its settings, the state one instance owns, and
// the frame driver. The host adapter (plugin.cpp) keeps one state for the
// loaded library; any other caller may make as many as it likes.
#pragma once

#include <cstdint>

#include "frame/executor.h"
#include "frame/host_contract.h"
#include "frame/lookup_table.h"
#include "tessolve/block_kernels.h"
#include "tessolve/shrink_table.h"

namespace tessolve {

struct DenoiserSettings {
    ShrinkSettings shrink;  // the controls the table is built from
    int32_t shifts;         // n_shift, 1..64
    int32_t use_wht;        // non-zero: Walsh-Hadamard transform; 0: DCT pair
};

// The controls as the host holds them.
DenoiserSettings SettingsFromInstance(const FilterInstance& instance);

// Everything one instance of the denoiser reads while filtering.
struct DenoiserState {
    pluginkit::LookupTable table;  // the shrink table, null while none
    // What the table was last built from: coefficients beyond its reach are
    // shrunk with the same settings, so both always belong to one build.
    ShrinkSettings built;
    BlockKernels kernels;  // the variant the workers run
};

// An empty state that runs the fastest kernels this processor supports.
DenoiserState NewDenoiserState();

// Fills the existing shrink table from the settings (the table lifecycle's
// builder).
void BuildTable(DenoiserState* state, const DenoiserSettings& settings);

// Filters one frame with the state's table, which must exist. The result is
// left where the host takes it: the frame's edit and scratch images are
// exchanged. Returns 1.
int FilterFrame(const DenoiserState& state, const DenoiserSettings& settings, FrameInfo* frame,
                pluginkit::Executor exec);

}  // namespace tessolve
