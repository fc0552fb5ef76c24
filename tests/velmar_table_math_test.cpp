// Our own exp and pow give exactly the tables that a correctly rounded C
// library gives, for every combination of the controls the tables depend on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "velmar/diff_tables.h"
#include "velmar/table_math.h"

namespace velmar {
namespace {

// At these inputs the exact result can be represented, so equality is required rather than
// closeness.
TEST(TableMath, ExactWhereTheResultIsExact) {
    EXPECT_EQ(TableExp(0.0), 1.0);
    EXPECT_EQ(TableExp(-800.0), 0.0);
    EXPECT_EQ(TablePow2(0.0), 1.0);
    EXPECT_EQ(TablePow2(10.0), 1024.0);
    EXPECT_EQ(TablePow2(24.0), 16777216.0);
}

// The bound is the gap between the C library result and the next double away from zero. For pow2
// the exponents are threshold / 10 for thresholds 1 to 240, the same values the tables use.
TEST(TableMath, WithinOneUnitInTheLastPlace) {
    for (double x = -745.0; x <= 700.0; x += 0.37) {
        const double ours = TableExp(x), libm = std::exp(x);
        EXPECT_LE(std::fabs(ours - libm), std::fabs(std::nextafter(libm, 2 * libm) - libm)) << x;
    }
    for (int threshold = 1; threshold <= 240; ++threshold) {
        const double t = threshold / 10.0;
        const double ours = TablePow2(t), libm = std::pow(2.0, t);
        EXPECT_LE(std::fabs(ours - libm), std::fabs(std::nextafter(libm, 2 * libm) - libm)) << t;
    }
}

#if defined(__GLIBC__)
// Adds or subtracts 0.5 and then truncates, so 2.5 gives 3 and -2.5 gives -3.
int32_t RoundHalfAway(double v) { return static_cast<int32_t>(v >= 0.0 ? v + 0.5 : v - 0.5); }

// The curve value before scaling, per difference 0..kDiffTableReach (the table is odd
// or even, so the negative half follows).
std::vector<double> Curve(bool guided, bool use_exp, int threshold, bool ours) {
    // Guided tables use 2^(threshold/10); the others use threshold² × 2.5. For example, threshold
    // 10 gives 250, so difference 5 yields x = -25/250 = -0.1.
    const double g = guided ? (ours ? TablePow2(threshold / 10.0) : std::pow(2.0, threshold / 10.0))
                            : static_cast<double>(threshold * threshold) * 2.5;
    std::vector<double> curve(kDiffTableReach + 1);
    for (int i = 0; i <= kDiffTableReach; ++i) {
        const double x = static_cast<double>(-(i * i)) / g;
        // The reciprocal form calls neither exp nor pow after g, so without exp the two curves
        // differ only through g.
        curve[static_cast<size_t>(i)] =
            use_exp ? (ours ? TableExp(x) : std::exp(x)) : 1.0 / (static_cast<double>(i * i) / g + 1.0);
    }
    return curve;
}

TEST(TableMath, EveryDifferenceTableMatchesTheCLibrary) {
    int tables = 0;
    for (bool guided : {false, true})
        for (bool use_exp : {false, true})
            for (int threshold = 1; threshold <= 240; ++threshold) {
                const auto ours = Curve(guided, use_exp, threshold, true);
                const auto libm = Curve(guided, use_exp, threshold, false);
                // Scales the curve by strength / 100 for each of the 101 strengths and counts each
                // one as one table.
                for (int strength = 0; strength <= 100; ++strength, ++tables) {
                    const double s = strength / 100.0;
                    for (int i = 0; i <= kDiffTableReach; ++i) {
                        const double a = ours[static_cast<size_t>(i)] * s, b = libm[static_cast<size_t>(i)] * s;
                        // Guided entries are scaled by 256 and truncated; the others are
                        // multiplied by the difference and rounded. For example, a = 0.5 at i = 3
                        // gives 1.5, which becomes 2. Only these quantised values need to agree.
                        const int32_t ea = guided ? static_cast<int32_t>(a * 256.0) : RoundHalfAway(a * i);
                        const int32_t eb = guided ? static_cast<int32_t>(b * 256.0) : RoundHalfAway(b * i);
                        ASSERT_EQ(ea, eb) << guided << use_exp << " threshold " << threshold << " strength " << strength
                                          << " d " << i;
                    }
                }
            }
    // 2 modes × 2 curves × 240 thresholds × 101 strengths = 96960.
    EXPECT_EQ(tables, 96960);
}

TEST(TableMath, EverySpatialKernelMatchesTheCLibrary) {
    for (double scale : {256.0, 65536.0})
        for (int r = 1; r <= 5; ++r)
            for (int blur = 1; blur <= 100; ++blur) {
                // den is 2σ². For example, blur 50 at radius 2 gives σ = 1 and den = 2.
                const double sigma = (blur / 100.0) * r, den = (sigma + sigma) * sigma;
                // 11 taps is enough for the largest radius, 5.
                double ours[11], libm[11], sum_ours = 0.0, sum_libm = 0.0;
                for (int l = -r; l <= r; ++l) {
                    const double x = static_cast<double>(-(l * l)) / den;
                    // Both sums add the taps in the same order, so only the exp values themselves
                    // can make them differ.
                    sum_ours = sum_ours + (ours[r + l] = TableExp(x));
                    sum_libm = sum_libm + (libm[r + l] = std::exp(x));
                }
                // Each tap is normalised by the sum, scaled and truncated, for both 256 and 65536
                // scales.
                for (int l = -r; l <= r; ++l)
                    ASSERT_EQ(static_cast<int32_t>((ours[r + l] / sum_ours) * scale),
                              static_cast<int32_t>((libm[r + l] / sum_libm) * scale))
                        << "radius " << r << " blur " << blur << " tap " << l;
            }
}
#endif

}  // namespace
}  // namespace velmar
