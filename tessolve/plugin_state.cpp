#include "tessolve/plugin_state.h"

#include "tessolve/plugin.h"

namespace tessolve {

namespace {

// Coefficients beyond the table are shrunk with the same settings as the
// table itself, so both are always from the same build.
ShrinkSettings g_built_settings = {};

void BuildFromControls(const FilterInstance* instance, int32_t*) {
    BuildShrinkTable(instance->track[kMode], instance->track[kThreshold], instance->track[kStrength]);
}

frame::LookupTable g_shrink_table = {nullptr, kShrinkTableEntries * sizeof(int32_t), BuildFromControls};

}  // namespace

frame::LookupTable& ShrinkTable() { return g_shrink_table; }
const int32_t* ShrinkTableEntries() { return g_shrink_table.entries; }

ShrinkLookup CurrentShrinkLookup() {
    return ShrinkLookup{g_shrink_table.entries + kShrinkTableReach, g_built_settings};
}

void BuildShrinkTable(int32_t mode, int32_t threshold, int32_t strength) {
    BuildShrinkTableInto(mode, threshold, strength, g_shrink_table.entries);
    g_built_settings = ShrinkSettings{mode, threshold, strength};
}

}  // namespace tessolve
