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

// The rule recast for vector kernels, on magnitudes a = |c| of coefficients
// within the table's reach; the result takes the sign of c:
//   a >= keep_from                 a (kept)
//   otherwise, a <= zero_to        0
//   otherwise, soft thresholding   a - strength
//   otherwise, garrote             a - 1 - trunc(garrote_dividend / a)
// For the garrote, garrote_dividend is 100 * strength - 1 as a float and the
// quotient is one rounded single-precision division. That is exact: with
// d = 100 * strength - 1 < 2^23 the rounded quotient is within d / a * 2^-23
// < 1 / a of d / a in any rounding mode, an integer quotient is represented
// exactly, and any other lies at least 1 / a from the integers; so the
// truncation is floor(d / a), and floor((S - 1) / a) + 1 = ceil(S / a) for
// S = 100 * strength, which makes a - ceil(S / a) = floor((a^2 - S) / a).
// Settings outside that reach (negative controls, strength above
// kShrinkArithmeticStrengthLimit) get kShrinkByTable: the table is read.
enum ShrinkForm : int32_t { kShrinkByTable = 0, kShrinkSoft = 1, kShrinkGarrote = 2 };

constexpr int32_t kShrinkArithmeticStrengthLimit = 83886;  // 100 * 83886 - 1 < 2^23

struct ShrinkArithmetic {
    ShrinkForm form;
    int32_t keep_from;  // no coefficient of the reach when keeping is off
    int32_t zero_to;
    int32_t strength;        // soft thresholding's step
    float garrote_dividend;  // 100 * strength - 1, exact in single precision
};

ShrinkArithmetic ShrinkArithmeticOf(const ShrinkSettings& settings);

// Fills all kShrinkTableEntries entries of `table`; coefficient c goes to
// position c + kShrinkTableReach.
void BuildShrinkTableInto(const ShrinkSettings& settings, int32_t* table);

}  // namespace tessolve
