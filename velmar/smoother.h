// The smoother as a library: its settings, the state one instance owns, and
// the frame driver. The host adapter (plugin.cpp) keeps one state for the
// loaded library; any other caller may make as many as it likes.
#pragma once

#include <cstdint>

#include "frame/executor.h"
#include "frame/host_contract.h"
#include "frame/lookup_table.h"
#include "velmar/diff_tables.h"
#include "velmar/line_kernels.h"

namespace velmar {

struct SmootherSettings {
    DiffTableSettings tables;  // the controls the tables are built from
    int32_t iterations;        // 1..10
};

// The controls as the host holds them.
SmootherSettings SettingsFromInstance(const FilterInstance& instance);

// Everything one instance of the smoother reads while filtering.
struct SmootherState {
    pluginkit::LookupTable table;                // the difference table, null while none
    int32_t spatial_kernel[kSpatialKernelSize];  // tap l of radius r at r + l
    LineKernels kernels;                         // the variant the passes run
};

// An empty state that runs the fastest kernels this processor supports.
SmootherState NewSmootherState();

// Fills the existing difference table and positions 0..2r of the spatial
// kernel from the settings (the table lifecycle's builder).
void BuildTable(SmootherState* state, const SmootherSettings& settings);

// Filters one frame with the state's tables, which must exist. Returns 0 when
// memory for the guide is missing: the frame is then untouched.
int FilterFrame(const SmootherState& state, const SmootherSettings& settings, FrameInfo* frame,
                pluginkit::Executor exec);

}  // namespace velmar
