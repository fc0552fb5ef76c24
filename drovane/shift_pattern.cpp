#include "drovane/shift_pattern.h"

namespace drovane {

namespace {

// One base-4 digit of the index chooses one binary digit of each offset:
// the diagonal step first, so that two shifts are already as far apart as
// they can be.
constexpr int32_t kDigitX[4] = {0, 1, 1, 0};
constexpr int32_t kDigitY[4] = {0, 1, 0, 1};

}  // namespace

ShiftOffset ShiftAt(int32_t index) {
    const int32_t t0 = index & 3, t1 = (index >> 2) & 3, t2 = (index >> 4) & 3;
    return ShiftOffset{4 * kDigitX[t0] + 2 * kDigitX[t1] + kDigitX[t2],
                       4 * kDigitY[t0] + 2 * kDigitY[t1] + kDigitY[t2]};
}

int32_t PhasesOf(int32_t n, ShiftPhase phases[8]) {
    int32_t count = 0;
    for (int32_t k = 0; k < n && k < kMaxShifts; ++k) {
        const ShiftOffset s = ShiftAt(k);
        int32_t p = 0;
        while (p < count && phases[p].dy != s.dy) ++p;
        if (p == count) phases[count++] = ShiftPhase{s.dy, 0, {}};
        phases[p].dx[phases[p].count++] = s.dx;
    }
    return count;
}

}  // namespace drovane
