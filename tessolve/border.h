// The border of one shift: every pixel that no block of the shift's grid
// covers receives the weighted source sample, exactly as a block's
// reconstruction would be weighted.
#pragma once

#include "frame/host_contract.h"
#include "tessolve/shift_pass.h"

namespace tessolve {

// Adds the border terms of pixel rows [row_begin, row_end): whole rows above
// and below the grid, the strips left and right of it within its rows.
void AccumulateBorderRows(const FrameInfo& frame, const ShiftPassInfo& pass, int32_t row_begin, int32_t row_end);

}  // namespace tessolve
