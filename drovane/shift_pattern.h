// The offsets of the shifted 8x8 block grids, in the order a frame uses
// them: n shifts use entries 0..n-1. The order refines the lattice evenly:
// the first 4 are {0, 4}^2, the first 16 are {0, 2, 4, 6}^2, all 64 every
// offset once. The passes group the shifts by their row offset.
#pragma once

#include <cstdint>

namespace drovane {

struct ShiftOffset {
    int32_t dx;  // 0..7
    int32_t dy;  // 0..7
};

inline constexpr int32_t kMaxShifts = 64;

ShiftOffset ShiftAt(int32_t index);

// The shifts of one row offset among the first n: one pass over the frame.
struct ShiftPhase {
    int32_t dy;
    int32_t count;  // 1..8
    int32_t dx[8];
};

// Fills phases[0..result) with the first n shifts (1..64), grouped by dy in
// the order in which each dy first appears.
int32_t PhasesOf(int32_t n, ShiftPhase phases[8]);

}  // namespace drovane
