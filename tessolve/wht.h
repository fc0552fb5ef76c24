// The 8x8 Walsh-Hadamard transform in sequency order, scaled by 1/8, in
// exact integer arithmetic. At that scale it is its own inverse apart from
// the rounding of the final shift.
#pragma once

#include "tessolve/block.h"

namespace tessolve {

void Wht8x8(Block8x8* block);

// Wht8x8 on each of the three planes, in order.
void WhtYCbCr(Block8x8* y, Block8x8* cb, Block8x8* cr);

}  // namespace tessolve
