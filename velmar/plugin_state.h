// The smoother's process-wide state: the difference table behind its
// lifecycle and the static spatial kernel beside it.
#pragma once

#include <cstdint>

#include "frame/lookup_table.h"

namespace velmar {

frame::LookupTable& DiffTable();
const int32_t* DiffTableEntries();  // null while no table exists
const int32_t* SpatialKernel();     // 11 weights, tap l of radius r at r + l

// Rebuilds the existing difference table and positions 0..2r of the kernel.
void BuildDiffTables(int32_t modified, int32_t strength, int32_t threshold, int32_t radius, int32_t use_exp,
                     int32_t blur);

}  // namespace velmar
