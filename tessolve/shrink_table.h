// The shrink rule for transform coefficients, evaluated once per control
// change for every coefficient value of the table's reach.
#pragma once

#include <cstdint>

namespace tessolve {

constexpr int32_t kShrinkTableReach = 36000;                        // coefficients -36000..36000
constexpr int32_t kShrinkTableEntries = 2 * kShrinkTableReach + 1;  // 72001

struct ShrinkSettings {
    int32_t mode;       // 0: soft thresholding; otherwise non-negative garrote
    int32_t threshold;  // keep level; 0 switches keeping off
    int32_t strength;   // how hard coefficients below the keep level are pulled to zero
};

// The rule for one coefficient, in 64-bit arithmetic so that it is exact for
// any 32-bit coefficient; inside the table's reach it equals the table entry.
int32_t ShrinkCoefficient(const ShrinkSettings& settings, int64_t c);

// Fills all kShrinkTableEntries entries of `table`; coefficient c goes to
// position c + kShrinkTableReach.
void BuildShrinkTableInto(const ShrinkSettings& settings, int32_t* table);

}  // namespace tessolve
