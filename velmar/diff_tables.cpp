#include "velmar/diff_tables.h"

#include "velmar/table_math.h"

namespace velmar {

namespace {

int32_t Trunc(double v) { return static_cast<int32_t>(v); }

// Rounds half away from zero; -0.0 counts as non-negative.
int32_t RoundHalfAway(double v) { return v >= 0.0 ? Trunc(v + 0.5) : Trunc(v - 0.5); }

}  // namespace

void BuildDiffTablesInto(const DiffTableSettings& settings, int32_t* table, int32_t* kernel) {
    const double s = settings.strength / 100.0;
    const double g = settings.modified != 0 ? TablePow2(settings.threshold / 10.0)
                                            : static_cast<double>(settings.threshold * settings.threshold) * 2.5;

    // Every operation below is one rounded double operation, grouped exactly
    // as written, so the tables come out the same on every target.
    for (int32_t i = -kDiffTableReach; i <= kDiffTableReach; ++i) {
        const int32_t q = i * i;
        const double curve = settings.use_exp != 0 ? TableExp(static_cast<double>(-q) / g)
                                                   : 1.0 / (static_cast<double>(q) / g + 1.0);
        const double scaled = curve * s;
        table[i + kDiffTableReach] =
            settings.modified != 0 ? Trunc(scaled * 256.0) : RoundHalfAway(scaled * static_cast<double>(i));
    }

    const int r = settings.radius;
    const double scale = settings.modified != 0 ? 256.0 : 65536.0;
    const double sigma = (settings.blur / 100.0) * static_cast<double>(r);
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

}  // namespace velmar
