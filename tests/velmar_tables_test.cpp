// The difference table and spatial kernel against worked values.
#include <gtest/gtest.h>

#include <ostream>

#include <numeric>
#include <vector>

#include "velmar/diff_tables.h"

namespace velmar {
namespace {

// Output buffers sized as the build expects. The diff buffer starts filled with a non-zero pattern
// rather than 0, so a test that expects an entry of 0 shows that the build wrote it; the kernel
// buffer starts at 0.
struct BuiltTables {
    std::vector<int32_t> diff = std::vector<int32_t>(kDiffTableEntries, 0x5A5A5A5A);
    std::vector<int32_t> kernel = std::vector<int32_t>(kSpatialKernelSize, 0);
    // Maps a signed difference to its slot: d = 0 lands at index kDiffTableReach, and d =
    // -kDiffTableReach lands at index 0.
    int32_t at(int d) const { return diff[static_cast<size_t>(d + kDiffTableReach)]; }
};

// Returns the tables by value, so each case gets fresh buffers carrying the fill above.
BuiltTables Build(const DiffTableSettings& settings) {
    BuiltTables t;
    BuildDiffTablesInto(settings, t.diff.data(), t.kernel.data());
    return t;
}

// The fields are positional. As the tests below vary them they are guided, strength, threshold,
// radius, use_exp and blur, so the defaults pick the flux table with the exponential curve.
constexpr DiffTableSettings kDefaults = {0, 100, 100, 3, 1, 100};

// Takes the settings by value, so kDefaults itself is never changed.
DiffTableSettings With(DiffTableSettings s, int guided, int use_exp) {
    s.guided = guided;
    s.use_exp = use_exp;
    return s;
}

// One worked table entry: the settings, the difference d and the value expected at d.
struct DiffCase {
    const char* what;
    DiffTableSettings settings;
    int d;
    int32_t entry;
};

// Lets gtest name a failing parameter by its label and d instead of printing raw bytes.
void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.what << " d=" << c.d; }

class DiffTableValues : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffTableValues, MatchesWorkedValue) {
    const DiffCase& c = GetParam();
    EXPECT_EQ(Build(c.settings).at(c.d), c.entry) << c.what << " d=" << c.d;
}

// Under the defaults, small differences pass through unchanged (±1, ±2), ±100 gives ±67, and from
// ±1000 outward the entry is 0. The rational curve decays slowly instead (24 at 1000, 6 at 4500).
// Guided tables give 256 at d = 0 and fall off with |d| on both sides.
INSTANTIATE_TEST_SUITE_P(
    Worked, DiffTableValues,
    ::testing::Values(
        DiffCase{"flux exp", kDefaults, 0, 0}, DiffCase{"flux exp", kDefaults, 1, 1},
        DiffCase{"flux exp", kDefaults, -1, -1}, DiffCase{"flux exp", kDefaults, 2, 2},
        DiffCase{"flux exp", kDefaults, -2, -2}, DiffCase{"flux exp", kDefaults, 100, 67},
        DiffCase{"flux exp", kDefaults, -100, -67}, DiffCase{"flux exp", kDefaults, 1000, 0},
        DiffCase{"flux exp", kDefaults, -1000, 0}, DiffCase{"flux exp", kDefaults, 4500, 0},
        DiffCase{"flux exp", kDefaults, -4500, 0}, DiffCase{"flux exp", kDefaults, 105, 68},
        DiffCase{"flux exp", kDefaults, 119, 68}, DiffCase{"flux exp", kDefaults, -112, -68},
        DiffCase{"flux rational", With(kDefaults, 0, 0), 100, 71},
        DiffCase{"flux rational", With(kDefaults, 0, 0), -100, -71},
        DiffCase{"flux rational", With(kDefaults, 0, 0), 1000, 24},
        DiffCase{"flux rational", With(kDefaults, 0, 0), -1000, -24},
        DiffCase{"flux rational", With(kDefaults, 0, 0), 4500, 6},
        DiffCase{"flux rational", With(kDefaults, 0, 0), -4500, -6},
        DiffCase{"guided exp", With(kDefaults, 1, 1), 0, 256}, DiffCase{"guided exp", With(kDefaults, 1, 1), 1, 255},
        DiffCase{"guided exp", With(kDefaults, 1, 1), -1, 255}, DiffCase{"guided exp", With(kDefaults, 1, 1), 10, 232},
        DiffCase{"guided exp", With(kDefaults, 1, 1), -10, 232}, DiffCase{"guided exp", With(kDefaults, 1, 1), 100, 0},
        DiffCase{"guided rational", With(kDefaults, 1, 0), 10, 233},
        DiffCase{"guided rational", With(kDefaults, 1, 0), -10, 233},
        DiffCase{"guided rational", With(kDefaults, 1, 0), 100, 23},
        DiffCase{"flux exp, threshold 1", DiffTableSettings{0, 100, 1, 3, 1, 100}, 1, 1},
        DiffCase{"flux exp, threshold 1", DiffTableSettings{0, 100, 1, 3, 1, 100}, -1, -1}));

// The largest magnitude, 68, is reached only on 105..119 and its mirror. Every other d, including
// both ends of the table, stays strictly below it.
TEST(DiffTable, DefaultFluxPeaksAt68Between105And119) {
    const BuiltTables t = Build(kDefaults);
    for (int d = -kDiffTableReach; d <= kDiffTableReach; ++d) {
        const bool peak = d >= 105 && d <= 119;
        const bool trough = d >= -119 && d <= -105;
        if (peak || trough) {
            EXPECT_EQ(t.at(d), peak ? 68 : -68) << d;
        } else {
            EXPECT_LT(std::abs(t.at(d)), 68) << d;
        }
    }
}

// With threshold 1 only d = ±1 survive (as ±1, per the worked cases); every other entry, d = 0
// included, must be written as 0.
TEST(DiffTable, ThresholdOneLeavesOnlyUnitDifferences) {
    const BuiltTables t = Build(DiffTableSettings{0, 100, 1, 3, 1, 100});
    for (int d = -kDiffTableReach; d <= kDiffTableReach; ++d)
        if (d != 1 && d != -1) {
            EXPECT_EQ(t.at(d), 0) << d;
        }
}

// Strength 0 must zero the whole buffer, overwriting the non-zero pre-fill, in each of the four
// guided/use_exp combinations.
TEST(DiffTable, StrengthZeroClearsEveryEntryInAllModes) {
    for (int guided : {0, 1})
        for (int use_exp : {0, 1}) {
            const BuiltTables t = Build(DiffTableSettings{guided, 0, 100, 3, use_exp, 100});
            for (int32_t v : t.diff) ASSERT_EQ(v, 0) << guided << use_exp;
        }
}

// Flux tables are odd with |entry| <= |d|; guided tables are even within 0..256.
TEST(DiffTable, SymmetryAndRangeHoldAcrossSettings) {
    // Covers every combination of mode, curve, threshold and strength. Only d >= 0 is walked,
    // because the negative half is reached through t.at(-d).
    for (int guided : {0, 1})
        for (int use_exp : {0, 1})
            for (int threshold : {1, 37, 100, 240})
                for (int strength : {1, 55, 100}) {
                    const BuiltTables t = Build(DiffTableSettings{guided, strength, threshold, 3, use_exp, 100});
                    for (int d = 0; d <= kDiffTableReach; ++d) {
                        if (guided != 0) {
                            ASSERT_EQ(t.at(d), t.at(-d));
                            ASSERT_GE(t.at(d), 0);
                            ASSERT_LE(t.at(d), 256);
                        } else {
                            ASSERT_EQ(t.at(d), -t.at(-d));
                            // Bounding the entry by d means a flux entry never exceeds the
                            // difference it came from, and at d = 0 it must be 0.
                            ASSERT_LE(std::abs(t.at(d)), d);
                            ASSERT_LE(std::abs(t.at(d)), 190);
                        }
                    }
                }
}

// A worked kernel; only its first 2*radius+1 taps are compared.
struct KernelCase {
    const char* what;
    DiffTableSettings settings;
    std::vector<int32_t> kernel;
};

void PrintTo(const KernelCase& c, std::ostream* os) { *os << c.what; }

class SpatialKernelValues : public ::testing::TestWithParam<KernelCase> {};

TEST_P(SpatialKernelValues, MatchesWorkedValue) {
    const KernelCase& c = GetParam();
    const BuiltTables t = Build(c.settings);
    // Taps past 2*radius+1 are not part of this build's kernel; for radius 3 only the first 7
    // entries are kept.
    const std::vector<int32_t> used(t.kernel.begin(), t.kernel.begin() + 2 * c.settings.radius + 1);
    EXPECT_EQ(used, c.kernel) << c.what;
}

// Flux kernels are scaled to about 65536 and guided ones to about 256, symmetric about the centre
// tap. With radius 1 and blur 1, all the weight sits on the centre tap.
INSTANTIATE_TEST_SUITE_P(
    Worked, SpatialKernelValues,
    ::testing::Values(KernelCase{"defaults", kDefaults, {6965, 9196, 10863, 11484, 10863, 9196, 6965}},
                      KernelCase{"guided defaults", With(kDefaults, 1, 1), {27, 35, 42, 44, 42, 35, 27}},
                      KernelCase{"radius 5",
                                 DiffTableSettings{0, 100, 100, 5, 1, 100},
                                 {4347, 5205, 5987, 6617, 7026, 7168, 7026, 6617, 5987, 5205, 4347}},
                      KernelCase{"radius 1, blur 1", DiffTableSettings{0, 100, 100, 1, 1, 1}, {0, 65536, 0}},
                      KernelCase{"radius 1, blur 1, guided", DiffTableSettings{1, 100, 100, 1, 1, 1}, {0, 256, 0}}));

// Rounding each tap leaves the sums just short of the scale: 65532 instead of 65536, and 252
// instead of 256.
TEST(SpatialKernel, DefaultSumsTo65532AndGuidedTo252) {
    const BuiltTables flux = Build(kDefaults);
    EXPECT_EQ(std::accumulate(flux.kernel.begin(), flux.kernel.begin() + 7, 0), 65532);
    const BuiltTables guided = Build(With(kDefaults, 1, 1));
    EXPECT_EQ(std::accumulate(guided.kernel.begin(), guided.kernel.begin() + 7, 0), 252);
}

// BuildDiffTablesInto writes only the 2*radius+1 taps it uses. After a radius-5 build (11 taps), a
// radius-2 build rewrites indices 0..4, so index 5 onward keeps the radius-5 values, while index
// 2, now the centre tap, changes.
TEST(SpatialKernel, SmallerRadiusKeepsTheOuterPositionsOfAnEarlierBuild) {
    std::vector<int32_t> diff(kDiffTableEntries);
    std::vector<int32_t> kernel(kSpatialKernelSize, 0);
    BuildDiffTablesInto(DiffTableSettings{0, 100, 100, 5, 1, 100}, diff.data(), kernel.data());
    const std::vector<int32_t> radius5 = kernel;
    BuildDiffTablesInto(DiffTableSettings{0, 100, 100, 2, 1, 100}, diff.data(), kernel.data());
    for (int i = 5; i < kSpatialKernelSize; ++i)
        EXPECT_EQ(kernel[static_cast<size_t>(i)], radius5[static_cast<size_t>(i)]) << i;
    EXPECT_NE(kernel[2], radius5[2]);
}

}  // namespace
}  // namespace velmar
