// The block pass of one shift: every 8x8 block of the shifted grid is
// transformed, its AC coefficients shrunk, transformed back and added with
// the shift weight into the scratch image. Each thread takes its own band of
// block rows, so threads never write the same pixel.
#pragma once

#include "frame/host_contract.h"

namespace tessolve {

// param1: the FrameInfo; param2: the ShiftPassInfo of the pass.
void FRAME_CDECL BlockWorker(int thread_index, int thread_count, void* frame, void* pass);

}  // namespace tessolve
