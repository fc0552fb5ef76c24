// What the block and border passes of one shift are told: the shift, its
// weight, the transform, the shrink table and the kernels to run, and the
// counter from which the pass's workers take their rows.
#pragma once

#include <atomic>
#include <cstdint>

#include "tessolve/block_kernels.h"

namespace tessolve {

// Second parameter of the block worker: all that it reads besides the frame.
struct ShiftPassInfo {
    int32_t shift_index;          // entry of the shift table used by this pass
    int32_t weight;               // ShiftWeight(n), the same for every pass of a frame
    uint8_t use_wht;              // 1: Walsh-Hadamard transform; 0: DCT pair
    ShrinkLookup shrink;          // the state's shrink table
    const BlockKernels* kernels;  // the variant to run
    // 1 in the first pass: each chunk clears its rows of the scratch image
    // before it adds into them, so no thread waits for a clear of the whole.
    uint8_t clear_rows = 0;
    // The next row chunk (RowChunkOf) to take; 0 before every call.
    std::atomic<int32_t> next_chunk{0};
};

}  // namespace tessolve
