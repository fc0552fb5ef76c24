/*
 * Keeps one difference table and one spatial kernel for the whole process. The table record
 * carries its entry pointer, its size in bytes and BuildFromControls. That builder reads the
 * instance's controls and rebuilds both arrays in place under the default floating-point mode.
 */
#include "velmar/plugin_state.h"

#include "frame/fp_mode.h"
#include "velmar/diff_tables.h"
#include "velmar/plugin.h"

namespace velmar {

namespace {

// All zero until the first build.
int32_t g_spatial_kernel[kSpatialKernelSize] = {};

void BuildFromControls(const FilterInstance* instance, int32_t*) {
    BuildDiffTables(instance->check[kModified], instance->track[kStrength], instance->track[kThreshold],
                    instance->track[kRadius], instance->check[kUseExp], instance->track[kBlur]);
}

// Entries stay null until the table's lifecycle provides them.
frame::LookupTable g_diff_table = {nullptr, kDiffTableEntries * sizeof(int32_t), BuildFromControls};

}  // namespace

frame::LookupTable& DiffTable() { return g_diff_table; }
const int32_t* DiffTableEntries() { return g_diff_table.entries; }
const int32_t* SpatialKernel() { return g_spatial_kernel; }

void BuildDiffTables(int32_t modified, int32_t strength, int32_t threshold, int32_t radius, int32_t use_exp,
                     int32_t blur) {
    // The tables must not depend on the floating-point mode of the host's thread.
    const frame::FpState caller = frame::EnterDefaultFpMode();
    // Writes into the existing entries, so the table must already exist.
    BuildDiffTablesInto(DiffTableSettings{modified, strength, threshold, radius, use_exp, blur}, g_diff_table.entries,
                        g_spatial_kernel);
    // Restores the caller's mode, so the host thread continues with its own mode.
    frame::RestoreFpMode(caller);
}

}  // namespace velmar
