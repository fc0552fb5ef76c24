/*
 * Checks the coefficient shrink rule in the three forms that must agree: the lookup table from
 * BuildShrinkTableInto, indexed from -kShrinkTableReach to kShrinkTableReach; ShrinkCoefficient,
 * which also takes magnitudes past the table; and the ShrinkArithmeticOf constants that vector
 * kernels compare magnitudes with. The cases show that a coefficient is kept whole once it reaches
 * the keep level set by threshold, is zeroed up to the level set by strength, and is shrunk in
 * between. Mode 0 is the soft form, which subtracts strength; any other mode is the garrote, (c^2
 * - 100 * strength) / c rounded toward zero. Threshold 0 keeps nothing, and strength 0 leaves
 * every coefficient as it is.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "tessolve/shrink_table.h"

namespace tessolve {
namespace {

// The three controls, in the order the brace lists hand them to BuildShrinkTableInto and
// ShrinkSettings.
struct Settings {
    int32_t mode;
    int32_t threshold;
    int32_t strength;
};

// Lets gtest print a failing parameter by its controls rather than its raw bytes.
void PrintTo(const Settings& s, std::ostream* os) {
    *os << "mode " << s.mode << " threshold " << s.threshold << " strength " << s.strength;
}

// Builds a fresh table for one setting, with coefficient c stored at c + kShrinkTableReach (see
// Entry).
std::vector<int32_t> BuildTable(const Settings& s) {
    // A value no build can write, so that a skipped entry shows.
    std::vector<int32_t> table(kShrinkTableEntries, std::numeric_limits<int32_t>::min());
    BuildShrinkTableInto({s.mode, s.threshold, s.strength}, table.data());
    return table;
}

// c = -kShrinkTableReach lands at index 0 and c = 0 at kShrinkTableReach, so c must stay within
// plus or minus kShrinkTableReach.
int32_t Entry(const std::vector<int32_t>& table, int32_t c) { return table[c + kShrinkTableReach]; }

struct EntryCase {
    Settings settings;
    int32_t c;
    int32_t expected;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    PrintTo(c.settings, os);
    *os << " c " << c.c;
}

class ShrinkTableEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ShrinkTableEntry, MapsCoefficient) {
    const EntryCase& p = GetParam();
    const std::vector<int32_t> table = BuildTable(p.settings);
    EXPECT_EQ(Entry(table, p.c), p.expected) << "mode " << p.settings.mode << " threshold " << p.settings.threshold
                                             << " strength " << p.settings.strength << " c " << p.c;
}

// The two defaults differ only in mode: 1 selects the garrote and 0 the soft form.
constexpr Settings kGarroteDefaults{1, 200, 50};
constexpr Settings kSoftDefaults{0, 200, 50};

// Here 100 * strength = 5000 and 100 * threshold = 20000. 71 lies past the zero zone (71^2 =
// 5041), but (5041 - 5000) / 71 truncates to 0. 72 gives 184 / 72 = 2.55, so 2; 80 gives 1400 / 80
// = 17; 141 gives 14881 / 141 = 105.5, so 105. From 142 on (142^2 = 20164) the coefficient is
// kept.
INSTANTIATE_TEST_SUITE_P(
    GarroteDefaults, ShrinkTableEntry,
    ::testing::Values(EntryCase{kGarroteDefaults, 0, 0}, EntryCase{kGarroteDefaults, 70, 0},
                      EntryCase{kGarroteDefaults, -70, 0}, EntryCase{kGarroteDefaults, 71, 0},
                      EntryCase{kGarroteDefaults, -71, 0}, EntryCase{kGarroteDefaults, 72, 2},
                      EntryCase{kGarroteDefaults, 80, 17}, EntryCase{kGarroteDefaults, 100, 50},
                      EntryCase{kGarroteDefaults, -100, -50}, EntryCase{kGarroteDefaults, 120, 78},
                      EntryCase{kGarroteDefaults, 140, 104}, EntryCase{kGarroteDefaults, 141, 105},
                      EntryCase{kGarroteDefaults, -141, -105}, EntryCase{kGarroteDefaults, 142, 142},
                      EntryCase{kGarroteDefaults, -142, -142}, EntryCase{kGarroteDefaults, 1000, 1000},
                      EntryCase{kGarroteDefaults, 36000, 36000}, EntryCase{kGarroteDefaults, -36000, -36000}));

// Magnitudes up to 50 are zeroed and 51 to 199 lose 50 (51 gives 1, 199 gives 149). From 200 the
// coefficient is kept whole, so the soft keep level is the threshold itself, with no square root.
INSTANTIATE_TEST_SUITE_P(SoftDefaults, ShrinkTableEntry,
                         ::testing::Values(EntryCase{kSoftDefaults, 50, 0}, EntryCase{kSoftDefaults, -50, 0},
                                           EntryCase{kSoftDefaults, 51, 1}, EntryCase{kSoftDefaults, -51, -1},
                                           EntryCase{kSoftDefaults, 100, 50}, EntryCase{kSoftDefaults, -100, -50},
                                           EntryCase{kSoftDefaults, 199, 149}, EntryCase{kSoftDefaults, -199, -149},
                                           EntryCase{kSoftDefaults, 200, 200}, EntryCase{kSoftDefaults, -200, -200},
                                           EntryCase{kSoftDefaults, 36000, 36000},
                                           EntryCase{kSoftDefaults, -36000, -36000}));

// The keep test comes before the zero test: {0, 100, 300} keeps 100 even though 100 is within
// strength 300. For the garrote at 1500, 387^2 = 149769 < 150000 is zeroed, while 388^2 = 150544
// is kept. With threshold 0, 36000 becomes 36000 - 150000 / 36000 = 35995.8, so 35995.
INSTANTIATE_TEST_SUITE_P(Edges, ShrinkTableEntry,
                         ::testing::Values(
                             // Threshold 0 switches keeping off: pure shrinkage up to the table's ends.
                             EntryCase{{1, 0, 1500}, 36000, 35995}, EntryCase{{1, 0, 1500}, -36000, -35995},
                             EntryCase{{0, 0, 1500}, 36000, 34500}, EntryCase{{0, 0, 1500}, -36000, -34500},
                             // Threshold at or below strength: plain hard thresholding at the keep level.
                             EntryCase{{1, 1500, 1500}, 387, 0}, EntryCase{{1, 1500, 1500}, -387, 0},
                             EntryCase{{1, 1500, 1500}, 388, 388}, EntryCase{{1, 1500, 1500}, -388, -388},
                             EntryCase{{0, 100, 300}, 99, 0}, EntryCase{{0, 100, 300}, -99, 0},
                             EntryCase{{0, 100, 300}, 100, 100}, EntryCase{{0, 100, 300}, -100, -100},
                             // The shrink test is strict: c * c equal to 100 * strength gives 0.
                             EntryCase{{1, 0, 49}, 70, 0}, EntryCase{{1, 0, 49}, 71, 1}, EntryCase{{1, 0, 49}, -71, -1},
                             // Garrote rounds the quotient toward zero: (101^2 - 10000) / 101 = 1.99.
                             EntryCase{{1, 0, 100}, 101, 1}, EntryCase{{1, 0, 100}, -101, -1}));

// Runs each setting through checks over the whole table rather than chosen entries.
class ShrinkTableSettings : public ::testing::TestWithParam<Settings> {};

// The table must be odd (the entry at -c is minus the entry at c) and lie in [0, c] for positive
// c, so shrinking never flips a sign or grows a magnitude. Any entry the build skipped still holds
// the INT32_MIN fill and fails these checks; ASSERT stops at the first bad c.
TEST_P(ShrinkTableSettings, EveryEntryKeepsTheTableInvariants) {
    const std::vector<int32_t> table = BuildTable(GetParam());
    EXPECT_EQ(Entry(table, 0), 0);
    for (int32_t c = 1; c <= kShrinkTableReach; ++c) {
        const int32_t e = Entry(table, c);
        ASSERT_EQ(Entry(table, -c), -e) << "c " << c;
        ASSERT_GE(e, 0) << "c " << c;
        ASSERT_LE(e, c) << "c " << c;
    }
}

// The result must not depend on what the buffer held: building over the identity table of {1, 0,
// 0} must give the same table as building over the fill.
TEST_P(ShrinkTableSettings, RebuildWritesTheSameTable) {
    std::vector<int32_t> table = BuildTable(GetParam());
    const std::vector<int32_t> first = table;
    // Overwrite with another setting first, so that a partial rebuild shows.
    BuildShrinkTableInto({1, 0, 0}, table.data());
    BuildShrinkTableInto({GetParam().mode, GetParam().threshold, GetParam().strength}, table.data());
    EXPECT_EQ(table, first);
}

// Covers both modes with zero threshold, zero strength, threshold equal to strength, and threshold
// 1, the smallest threshold that keeps anything.
INSTANTIATE_TEST_SUITE_P(Settings, ShrinkTableSettings,
                         ::testing::Values(Settings{1, 200, 50}, Settings{0, 200, 50}, Settings{1, 0, 1500},
                                           Settings{0, 0, 1500}, Settings{1, 1500, 1500}, Settings{0, 1500, 0},
                                           Settings{1, 1, 1500}, Settings{0, 0, 0}));

// With strength 0 nothing is zeroed, and the garrote quotient (c^2 - 0) / c is c itself, so every
// entry equals its coefficient.
TEST(ShrinkTable, StrengthZeroIsTheIdentityWhateverTheThreshold) {
    for (const int32_t mode : {0, 1}) {
        for (const int32_t threshold : {0, 1, 200, 1500}) {
            const std::vector<int32_t> table = BuildTable({mode, threshold, 0});
            for (int32_t c = -kShrinkTableReach; c <= kShrinkTableReach; ++c)
                ASSERT_EQ(Entry(table, c), c) << "mode " << mode << " threshold " << threshold << " c " << c;
        }
    }
}

TEST(ShrinkTable, DefaultsZoneBoundaries) {
    // First non-zero entry at |c| = 72, keep zone from |c| = 142.
    const std::vector<int32_t> table = BuildTable(kGarroteDefaults);
    for (int32_t c = 0; c <= 71; ++c) EXPECT_EQ(Entry(table, c), 0) << c;
    // Every entry between the two zone edges is strictly shrunk: positive, but below c.
    for (int32_t c = 72; c <= 141; ++c) {
        EXPECT_GT(Entry(table, c), 0) << c;
        EXPECT_LT(Entry(table, c), c) << c;
    }
    for (int32_t c = 142; c <= kShrinkTableReach; ++c) ASSERT_EQ(Entry(table, c), c) << c;
}

// c is 64-bit because ShrinkCoefficient takes coefficients past the table, where c * c passes
// 2^31; 262140^2 is about 6.9e10.
struct WideCase {
    Settings settings;
    int64_t c;
    int32_t expected;
};

void PrintTo(const WideCase& c, std::ostream* os) {
    PrintTo(c.settings, os);
    *os << " c " << c.c;
}

class ShrinkBeyondTable : public ::testing::TestWithParam<WideCase> {};

// Coefficients past the table's ends follow the same rule, exactly, even
// where c * c no longer fits in 32 bits.
TEST_P(ShrinkBeyondTable, AppliesTheRuleExactly) {
    const WideCase& p = GetParam();
    const ShrinkSettings s{p.settings.mode, p.settings.threshold, p.settings.strength};
    EXPECT_EQ(ShrinkCoefficient(s, p.c), p.expected) << "c " << p.c;
}

// {1, 0, 1500} maps 40000 to 40000 - 150000 / 40000 = 39996.25, so 39996, and -262140 to -(262140
// - 0.57), so -262139. The soft {0, 0, 1500} subtracts 1500, giving 38500. Keep levels still hold
// past the table: {1, 1500, 1500} keeps 40000.
INSTANTIATE_TEST_SUITE_P(Cases, ShrinkBeyondTable,
                         ::testing::Values(WideCase{{1, 0, 1500}, 40000, 39996}, WideCase{{1, 0, 1500}, -40000, -39996},
                                           WideCase{{1, 0, 1500}, 36001, 35996},
                                           WideCase{{1, 0, 1500}, -262140, -262139},
                                           WideCase{{1, 0, 0}, 262144, 262144}, WideCase{{1, 1500, 1500}, 40000, 40000},
                                           WideCase{{1, 200, 50}, -50000, -50000}, WideCase{{0, 0, 1500}, 40000, 38500},
                                           WideCase{{0, 0, 1500}, -262140, -260640},
                                           WideCase{{0, 1500, 1500}, -40000, -40000}));

// Holds the expected form and, for the two arithmetic forms, the magnitude from which coefficients
// are kept and the one up to which they are zeroed.
struct ArithmeticCase {
    Settings settings;
    ShrinkForm form;
    int32_t keep_from, zero_to;
};

void PrintTo(const ArithmeticCase& c, std::ostream* os) { PrintTo(c.settings, os); }

class ShrinkArithmeticConstants : public ::testing::TestWithParam<ArithmeticCase> {};

// The zone edges the vector kernels compare magnitudes with; worked by hand
// from the rule (kept from ceil(sqrt(100 * threshold)), zeroed up to
// floor(sqrt(100 * strength)) for the garrote).
TEST_P(ShrinkArithmeticConstants, ZoneEdgesOfTheRule) {
    const ArithmeticCase& p = GetParam();
    const ShrinkArithmetic rule = ShrinkArithmeticOf({p.settings.mode, p.settings.threshold, p.settings.strength});
    EXPECT_EQ(rule.form, p.form);
    // A setting left to the table has no zone edges, so its keep_from and zero_to are not
    // compared.
    if (p.form == kShrinkByTable) return;
    EXPECT_EQ(rule.keep_from, p.keep_from);
    EXPECT_EQ(rule.zero_to, p.zero_to);
    EXPECT_EQ(rule.strength, p.settings.strength);
    // The dividend is compared as the float of 100 * strength - 1. The cases at
    // kShrinkArithmeticStrengthLimit check that the form turns to the table one step past the
    // limit.
    EXPECT_EQ(rule.garrote_dividend, static_cast<float>(100 * p.settings.strength - 1));
}

// A keep level that no coefficient in the table reaches: one past the largest magnitude stored.
constexpr int32_t kNever = kShrinkTableReach + 1;

// Soft edges are the threshold and strength themselves (200 and 50), while the garrote's are
// square roots of 100 times them. {1, 1, 1} gives 10 for both edges, since 10^2 = 100 meets both
// tests. At the strength limit, zero_to is 2896, the floor of sqrt(100 * strength).
INSTANTIATE_TEST_SUITE_P(
    Cases, ShrinkArithmeticConstants,
    ::testing::Values(
        // 141^2 = 19881 < 20000 <= 142^2; 70^2 = 4900 <= 5000 < 71^2.
        ArithmeticCase{kGarroteDefaults, kShrinkGarrote, 142, 70}, ArithmeticCase{kSoftDefaults, kShrinkSoft, 200, 50},
        // Keep levels on a square: 100 * 1 = 10^2, 100 * 49 = 70^2.
        ArithmeticCase{{1, 1, 1}, kShrinkGarrote, 10, 10}, ArithmeticCase{{1, 49, 49}, kShrinkGarrote, 70, 70},
        ArithmeticCase{{1, 1500, 1500}, kShrinkGarrote, 388, 387},
        // Threshold 0 keeps nothing; strength 0 keeps everything.
        ArithmeticCase{{1, 0, 1500}, kShrinkGarrote, kNever, 387},
        ArithmeticCase{{0, 0, 1500}, kShrinkSoft, kNever, 1500}, ArithmeticCase{{1, 0, 0}, kShrinkGarrote, 0, 0},
        ArithmeticCase{{0, 200, 0}, kShrinkSoft, 0, 0},
        // Any non-zero mode is the garrote.
        ArithmeticCase{{7, 200, 50}, kShrinkGarrote, 142, 70},
        // A keep level past the table's reach keeps nothing within it.
        ArithmeticCase{{0, 50000, 50}, kShrinkSoft, kNever, 50},
        ArithmeticCase{{1, 20000000, 50}, kShrinkGarrote, kNever, 70},
        // The largest strength whose 100 * strength - 1 stays below 2^23, and past it.
        ArithmeticCase{{1, 0, kShrinkArithmeticStrengthLimit}, kShrinkGarrote, kNever, 2896},
        ArithmeticCase{{1, 0, kShrinkArithmeticStrengthLimit + 1}, kShrinkByTable, 0, 0},
        ArithmeticCase{{0, 0, kShrinkArithmeticStrengthLimit + 1}, kShrinkByTable, 0, 0},
        // Negative controls are left to the table.
        ArithmeticCase{{1, -1, 50}, kShrinkByTable, 0, 0}, ArithmeticCase{{0, 200, -1}, kShrinkByTable, 0, 0}));

}  // namespace
}  // namespace tessolve
