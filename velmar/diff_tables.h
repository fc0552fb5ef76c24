// The two integer tables that fold every control of the smoother into the
// passes: the difference table (flux or diffusivity per sample difference)
// and the Gaussian spatial kernel over the taps of one radius.
#pragma once

#include <cstdint>

namespace velmar {

constexpr int kDiffTableReach = 4500;                       // differences -4500..4500
constexpr int kDiffTableEntries = 2 * kDiffTableReach + 1;  // 9001
constexpr int kMaxRadius = 5;
constexpr int kSpatialKernelSize = 2 * kMaxRadius + 1;  // 11

struct DiffTableSettings {
    int32_t guided;     // non-zero: weights from the pre-blurred guide (diffusivity in 1/256)
    int32_t strength;   // percent, 0..100
    int32_t threshold;  // 1..240
    int32_t radius;     // 1..kMaxRadius
    int32_t use_exp;    // non-zero: exponential curve, else rational
    int32_t blur;       // blur strength in percent, 1..100
};

// Fills all kDiffTableEntries entries of `table` and positions 0..2r of `kernel`.
void BuildDiffTablesInto(const DiffTableSettings& settings, int32_t* table, int32_t* kernel);

// The steps of the build. The weight curve (exp(-d^2/K^2) or 1/(1 + d^2/K^2))
// for d = 0..kDiffTableReach depends on the mode, threshold and curve only; strength
// scales it into table entries; the kernel depends on mode, radius and blur.
void BuildDiffCurve(int32_t guided, int32_t threshold, int32_t use_exp, double* curve);
void ScaleDiffCurve(const double* curve, int32_t guided, int32_t strength, int32_t* table);
void BuildSpatialKernel(int32_t guided, int32_t radius, int32_t blur, int32_t* kernel);

}  // namespace velmar
