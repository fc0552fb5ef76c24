// What every pass of one frame is told about the current shift.
#pragma once

#include <cstdint>

namespace tessolve {

struct ShiftPassInfo {
    int32_t shift_index;  // entry of the shift table used by this pass
    int32_t weight;       // ShiftWeight(n), the same for every pass of a frame
    uint8_t use_wht;      // 1: Walsh-Hadamard transform; 0: DCT pair
};

}  // namespace tessolve
