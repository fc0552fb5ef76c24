// The orthonormal 8x8 DCT-II and its inverse in single precision, integers
// in and integers out. Every output is defined bit for bit by the flow
// graphs, the pass order (columns first, then rows) and one rounding to the
// nearest integer, ties to even, at the very end.
#pragma once

#include "tessolve/block.h"

namespace tessolve {

void ForwardDct8x8(Block8x8* block);
void InverseDct8x8(Block8x8* block);

// The single-block operation on each of the three planes, in order.
void ForwardDctYCbCr(Block8x8* y, Block8x8* cb, Block8x8* cr);
void InverseDctYCbCr(Block8x8* y, Block8x8* cb, Block8x8* cr);

}  // namespace tessolve
