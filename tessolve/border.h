// The border pass of one shift: every pixel that no block of the shift's
// grid covers receives the weighted source sample, exactly as a block's
// reconstruction would be weighted. Runs on the calling thread after the
// block pass of the same shift has finished.
#pragma once

#include "frame/host_contract.h"
#include "tessolve/shift_pass.h"

namespace tessolve {

void AccumulateBorder(const FrameInfo& frame, const ShiftPassInfo& pass);

}  // namespace tessolve
