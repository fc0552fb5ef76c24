#include "velmar/diff_tables.h"

#include "velmar/table_math.h"

namespace velmar {

namespace {

int32_t Trunc(double v) { return static_cast<int32_t>(v); }

// Rounds half away from zero; -0.0 counts as non-negative.
int32_t RoundHalfAway(double v) { return v >= 0.0 ? Trunc(v + 0.5) : Trunc(v - 0.5); }

}  // namespace

// Every operation below is one rounded double operation, grouped exactly as
// written, so the tables come out the same on every target.

void BuildDiffCurve(int32_t guided, int32_t threshold, int32_t use_exp, double* curve) {
    const double g = guided != 0 ? TablePow2(threshold / 10.0) : static_cast<double>(threshold * threshold) * 2.5;
    for (int32_t i = 0; i <= kDiffTableReach; ++i) {
        const int32_t q = i * i;
        curve[i] = use_exp != 0 ? TableExp(static_cast<double>(-q) / g) : 1.0 / (static_cast<double>(q) / g + 1.0);
    }
}

void ScaleDiffCurve(const double* curve, int32_t guided, int32_t strength, int32_t* table) {
    const double s = strength / 100.0;
    // The curve depends on i * i only, so each value serves i and -i.
    for (int32_t i = -kDiffTableReach; i <= kDiffTableReach; ++i) {
        const double scaled = curve[i < 0 ? -i : i] * s;
        table[i + kDiffTableReach] =
            guided != 0 ? Trunc(scaled * 256.0) : RoundHalfAway(scaled * static_cast<double>(i));
    }
}

void BuildSpatialKernel(int32_t guided, int32_t radius, int32_t blur, int32_t* kernel) {
    const int r = radius;
    const double scale = guided != 0 ? 256.0 : 65536.0;
    const double sigma = (blur / 100.0) * static_cast<double>(r);
    const double den = (sigma + sigma) * sigma;
    double weights[kSpatialKernelSize];
    double sum = 0.0;
    for (int l = -r; l <= r; ++l) {
        const double w = TableExp(static_cast<double>(-(l * l)) / den);
        weights[r + l] = w;
        sum = sum + w;
    }
    for (int l = -r; l <= r; ++l) kernel[r + l] = Trunc((weights[r + l] / sum) * scale);
}

void BuildDiffTablesInto(const DiffTableSettings& settings, int32_t* table, int32_t* kernel) {
    double curve[kDiffTableReach + 1];
    BuildDiffCurve(settings.guided, settings.threshold, settings.use_exp, curve);
    ScaleDiffCurve(curve, settings.guided, settings.strength, table);
    BuildSpatialKernel(settings.guided, settings.radius, settings.blur, kernel);
}

}  // namespace velmar
