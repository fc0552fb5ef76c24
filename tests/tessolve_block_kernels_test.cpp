/*
 * Checks the scalar kernels and AccumulateTerm against hand-worked values. It covers the floored,
 * saturating accumulate term and how the shrink treats the DC, the table inside its reach and the
 * rule beyond it. It also checks that load_block widens each interleaved plane with its sign, and
 * that accumulate_block and accumulate_row write only their own samples. The vector variants are
 * compared with these same scalar kernels elsewhere, so these values pin down the reference
 * itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "tessolve/block_kernels.h"

namespace tessolve {
namespace {

// expected is the sample AccumulateTerm should return for sample + v * weight.
struct TermCase {
    int16_t sample;
    int32_t v;
    int32_t weight;
    int16_t expected;
};

void PrintTo(const TermCase& c, std::ostream* os) { *os << c.sample << " + " << c.v << " * " << c.weight; }

class AccumulateTermCase : public ::testing::TestWithParam<TermCase> {};

TEST_P(AccumulateTermCase, AddsTheFlooredWeightedValue) {
    const TermCase& p = GetParam();
    EXPECT_EQ(AccumulateTerm(p.sample, p.v, p.weight), p.expected)
        << "sample " << p.sample << " v " << p.v << " weight " << p.weight;
}

// The expected values fit floor(v * weight / 65536), with v first limited to the int16 range and
// the sum saturated. For example, -4 * 65537 = -262148 lies just below -4 * 65536, so it floors to
// -5. Likewise 32767 * 1025 / 65536 floors to 512, and 32512 + 512 saturates to 32767.
INSTANTIATE_TEST_SUITE_P(Cases, AccumulateTermCase,
                         ::testing::Values(
                             // The shift rounds toward minus infinity.
                             TermCase{0, -4, 65537, -5}, TermCase{0, 4095, 65537, 4095}, TermCase{0, -4, 16385, -2},
                             TermCase{0, 4095, 16385, 1023}, TermCase{1000, 100, 32769, 1050},
                             TermCase{-7, -1, 1025, -8},
                             // The sum saturates instead of wrapping around.
                             TermCase{32512, 32767, 1025, 32767}, TermCase{-32500, -32768, 1025, -32768},
                             TermCase{32767, 1, 65537, 32767}, TermCase{0, -32768, 65537, -32768},
                             // The term itself is exact: -32768 * 65537 / 65536 floors to -32769.
                             TermCase{100, -32768, 65537, -32669},
                             // The reconstruction is limited to the 16-bit range before weighting.
                             TermCase{0, 32770, 65537, 32767}, TermCase{0, 40000, 65536, 32767},
                             TermCase{0, -40000, 65536, -32768}, TermCase{-100, 262136, 1025, 412}));

// Shrink table of the given settings, plus the view the kernels take of it.
struct ShrinkFixture {
    std::vector<int32_t> table = std::vector<int32_t>(kShrinkTableEntries);
    ShrinkLookup lookup;
    explicit ShrinkFixture(ShrinkSettings s) {
        BuildShrinkTableInto(s, table.data());
        // Centring the lookup lets a coefficient c index it directly for c from -kShrinkTableReach
        // to kShrinkTableReach.
        lookup = ShrinkLookup{table.data() + kShrinkTableReach, s};
    }
};

TEST(ShrinkBlock, DcBypassesTheTableAndEveryAcGoesThroughIt) {
    const ShrinkFixture shrink({1, 200, 50});
    Block8x8 b;
    for (int32_t& v : b.v) v = 100;  // the table maps 100 to 50
    kScalarKernels.shrink_block(&b, shrink.lookup);
    // Index 0, the DC, must come back untouched.
    EXPECT_EQ(b.v[0], 100);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(b.v[i], 50) << i;
}

TEST(ShrinkBlock, UsesTheTableEntriesThemselves) {
    // A table whose entries are not what the rule gives shows that the
    // kernel reads the table inside its reach.
    ShrinkFixture shrink({1, 0, 0});
    // Every entry becomes 7.
    for (int32_t c = -kShrinkTableReach; c <= kShrinkTableReach; ++c) shrink.table[c + kShrinkTableReach] = 7;
    Block8x8 b;
    // The values run from -32000 to 31000, and each AC is expected to read the table, so all of
    // them must lie inside the reach.
    for (int i = 0; i < 64; ++i) b.v[i] = (i - 32) * 1000;
    kScalarKernels.shrink_block(&b, shrink.lookup);
    EXPECT_EQ(b.v[0], -32000);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(b.v[i], 7) << i;
}

struct BeyondCase {
    ShrinkSettings settings;
    int32_t c;
    int32_t expected;
};

void PrintTo(const BeyondCase& c, std::ostream* os) {
    *os << "mode " << c.settings.mode << " threshold " << c.settings.threshold << " strength " << c.settings.strength
        << " c " << c.c;
}

class ShrinkBlockBeyondTable : public ::testing::TestWithParam<BeyondCase> {};

// Coefficients past the table's ends follow the rule of the table's own
// settings instead of being read from outside it.
TEST_P(ShrinkBlockBeyondTable, AppliesTheRuleOfTheTablesSettings) {
    const BeyondCase& p = GetParam();
    const ShrinkFixture shrink(p.settings);
    // All other coefficients are zero.
    Block8x8 b = {};
    b.v[0] = p.c;
    b.v[9] = p.c;
    // The negated coefficient must give the negated result, so the rule is checked on both signs.
    b.v[63] = -p.c;
    b.v[5] = 36000;
    kScalarKernels.shrink_block(&b, shrink.lookup);
    EXPECT_EQ(b.v[0], p.c);
    EXPECT_EQ(b.v[9], p.expected);
    EXPECT_EQ(b.v[63], -p.expected);
    // 36000 is expected to give the table's last entry, table[2 * kShrinkTableReach], so it sits
    // at the upper end of the table.
    EXPECT_EQ(b.v[5], shrink.table[2 * kShrinkTableReach]);
}

// Each expected value is the rule's result for c under the settings given. For example, mode 0
// with strength 1500 takes 40000 to 38500, which is 1500 less.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShrinkBlockBeyondTable,
    ::testing::Values(BeyondCase{{1, 0, 1500}, 36001, 35996}, BeyondCase{{1, 0, 1500}, 262136, 262135},
                      BeyondCase{{1, 0, 50}, 100000, 99999}, BeyondCase{{0, 0, 1500}, 40000, 38500},
                      BeyondCase{{0, 0, 0}, 262144, 262144}, BeyondCase{{1, 200, 50}, 50000, 50000},
                      BeyondCase{{0, 1500, 1500}, 36001, 36001}));

// Interleaved Y, Cb, Cr samples of an image `width` pixels per row.
std::vector<int16_t> Samples(int width, int height, int16_t fill) {
    // Three samples per pixel, all set to `fill`.
    return std::vector<int16_t>(static_cast<size_t>(3 * width * height), fill);
}

TEST(LoadBlock, WidensEachPlaneWithItsSign) {
    const int width = 11;
    std::vector<int16_t> image = Samples(width, 10, 0);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<int16_t>(static_cast<int>(i * 977) % 65536 - 32768);
    Block8x8 y, cb, cr;
    const int x0 = 2, y0 = 1;
    // The block starts at pixel (2, 1) of an 11-wide image. The stride is 3 * width samples.
    kScalarKernels.load_block(image.data() + 3 * (y0 * width + x0), 3 * width, &y, &cb, &cr);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const size_t at = static_cast<size_t>(3 * ((y0 + r) * width + x0 + c));
            EXPECT_EQ(y.v[8 * r + c], image[at]);
            EXPECT_EQ(cb.v[8 * r + c], image[at + 1]);
            EXPECT_EQ(cr.v[8 * r + c], image[at + 2]);
        }
}

TEST(AccumulateBlock, AddsEachElementIntoItsOwnSampleOnly) {
    const int width = 10;
    const int16_t background = 40;
    // The 10 × 9 image leaves a one-pixel border left of, above and right of the block at (1, 1).
    // Those samples must stay at the background.
    std::vector<int16_t> image = Samples(width, 9, background);
    Block8x8 y, cb, cr;
    for (int i = 0; i < 64; ++i) {
        y.v[i] = 100 * i;
        cb.v[i] = -3 * i;
        // Every element of cr lies below -32768, so each one is limited before weighting.
        cr.v[i] = i - 40000;
    }
    const int x0 = 1, y0 = 1;
    kScalarKernels.accumulate_block(&y, &cb, &cr, image.data() + 3 * (y0 * width + x0), 3 * width, 32769);
    for (int row = 0; row < 9; ++row)
        for (int col = 0; col < width; ++col) {
            const size_t at = static_cast<size_t>(3 * (row * width + col));
            const int r = row - y0, c = col - x0;
            if (r < 0 || r >= 8 || c < 0 || c >= 8) {
                EXPECT_EQ(image[at], background);
                EXPECT_EQ(image[at + 1], background);
                EXPECT_EQ(image[at + 2], background);
                continue;
            }
            const int i = 8 * r + c;
            EXPECT_EQ(image[at], AccumulateTerm(background, y.v[i], 32769));
            EXPECT_EQ(image[at + 1], AccumulateTerm(background, cb.v[i], 32769));
            // i - 40000 is limited to -32768, whose term floors to -16385.
            EXPECT_EQ(image[at + 2], background - 16385);
        }
}

TEST(AccumulateRow, AddsTheWeightedSourceToCountSamples) {
    const std::vector<int16_t> source = {4096, 4095, -4, 32767, -32768, 0, 9};
    std::vector<int16_t> out = {0, 0, 0, 0, 0, 0, 555};
    // Only six samples are accumulated, so the seventh must keep 555. For example, 4096 * 16385 /
    // 65536 floors to 1024, and -32768 * 16385 / 65536 = -8192.5 floors to -8193.
    kScalarKernels.accumulate_row(source.data(), out.data(), 6, 16385);
    const std::vector<int16_t> expected = {1024, 1023, -2, 8192, -8193, 0, 555};
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace tessolve
