// The denoiser's process-wide state: the shrink table behind its lifecycle,
// and the settings it was last built from.
#pragma once

#include <cstdint>

#include "frame/lookup_table.h"
#include "tessolve/block_kernels.h"

namespace tessolve {

frame::LookupTable& ShrinkTable();
const int32_t* ShrinkTableEntries();  // null while no table exists

// The table as the block kernels read it; valid while the table exists.
ShrinkLookup CurrentShrinkLookup();

// Rebuilds the existing table, all 72001 entries.
void BuildShrinkTable(int32_t mode, int32_t threshold, int32_t strength);

}  // namespace tessolve
