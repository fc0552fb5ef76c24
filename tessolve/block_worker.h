// The pass of one shift: every 8x8 block of the shifted grid is transformed,
// its AC coefficients shrunk, transformed back and added with the shift
// weight into the scratch image; every pixel outside the grid receives its
// border term. The threads take chunks of rows from the pass's counter, so
// a busy thread that starts late leaves its rows to the others, and each
// row is written by exactly one thread.
#pragma once

#include "frame/host_contract.h"
#include "tessolve/shift_pass.h"

namespace tessolve {

// param1: the FrameInfo; param2: the ShiftPassInfo of the pass, whose
// counter the threads share.
void FRAME_CDECL BlockWorker(int thread_index, int thread_count, void* frame, void* pass);

// All terms of the pass in the rows of one chunk (RowChunkOf), cleared first
// if the pass says so. The caller is in the default floating-point mode.
void AccumulateRowChunk(const FrameInfo& frame, const ShiftPassInfo& pass, int32_t chunk);

}  // namespace tessolve
