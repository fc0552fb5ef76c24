// The 64 grid offsets of the shifted block passes, and the weight of one pass.
#pragma once

#include <cstdint>

namespace tessolve {

struct ShiftOffset {
    int32_t dx;  // column of the grid's first block, 0..7
    int32_t dy;  // row of the grid's first block, 0..7
};

constexpr int kShiftCount = 64;

// Every offset exactly once; pass k of a frame uses entry k.
extern const ShiftOffset ShiftTable[kShiftCount];

// floor(65536 / n) + 1: n passes of this weight add up to slightly more than
// 1.0, so a sum of n equal terms does not lose its last unit. n is 1..64.
int32_t ShiftWeight(int32_t n);

}  // namespace tessolve
