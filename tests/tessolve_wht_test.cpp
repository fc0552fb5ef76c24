/*
 * Checks an 8x8 integer Walsh-Hadamard transform in sequency order against a direct matrix product
 * built from the closed form in Walsh and ByDefinition. Wht8x8 transforms a Block8x8 in place. The
 * tests compare it with fixed worked blocks, with the definition on random blocks and on its own
 * output, and check that two applications restore the input up to the remainders the shift by 3
 * drops. WhtYCbCr must give each plane what Wht8x8 alone would.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>

#include "support/blocks.h"
#include "tessolve/wht.h"

namespace tessolve {
namespace {

using testing::Filled;
using testing::Impulse;

// Sequency-ordered Walsh matrix from its closed form: H[k][n] is -1 to the
// number of set bits in (m & n), m the 3-bit reversal of the Gray code of k.
int32_t Walsh(int k, int n) {
    // k ^ (k >> 1) is the Gray code: k = 2 gives gray 3, which the next line reverses to m = 6.
    const int gray = k ^ (k >> 1);
    const int m = ((gray & 1) << 2) | (gray & 2) | ((gray >> 2) & 1);
    // The parity of the shared bits picks the sign. m & 0 is 0, so column 0 is all +1; k = 0 gives
    // m = 0, so row 0 is too.
    return (std::popcount(static_cast<unsigned>(m & n)) & 1) != 0 ? -1 : 1;
}

// (H * in * H) >> 3 with one shift on the exact sums.
Block8x8 ByDefinition(const Block8x8& in) {
    Block8x8 out;
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
            int64_t sum = 0;
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c) sum += Walsh(u, r) * Walsh(v, c) * static_cast<int64_t>(in.v[8 * r + c]);
            // A right shift of a negative int64 rounds toward minus infinity, so a sum of -1 gives
            // -1, not 0 (the impulseMinus1 case).
            out.v[8 * u + v] = static_cast<int32_t>(sum >> 3);
        }
    return out;
}

void ExpectBlock(const Block8x8& actual, const Block8x8& expected) {
    for (int i = 0; i < 64; ++i) EXPECT_EQ(actual.v[i], expected.v[i]) << "row " << i / 8 << " column " << i % 8;
}

// Row k must change sign exactly k times along its columns. Row 7 alternates at every step, which
// is why a checkerboard lands at (7, 7).
TEST(Wht8x8, WalshMatrixRowsHaveTheirSequency) {
    for (int k = 0; k < 8; ++k) {
        int changes = 0;
        for (int n = 1; n < 8; ++n) changes += Walsh(k, n) != Walsh(k, n - 1);
        EXPECT_EQ(changes, k);
    }
}

struct WhtCase {
    const char* name;
    Block8x8 input;
    Block8x8 expected;
};

void PrintTo(const WhtCase& c, std::ostream* os) { *os << c.name; }

class WhtWorked : public ::testing::TestWithParam<WhtCase> {};

TEST_P(WhtWorked, GivesTheExpectedCoefficients) {
    // Works on a copy, since Wht8x8 overwrites its block.
    Block8x8 b = GetParam().input;
    Wht8x8(&b);
    ExpectBlock(b, GetParam().expected);
}

Block8x8 DcOnly(int32_t dc) { return Impulse(0, 0, dc); }

Block8x8 RowPattern() {
    Block8x8 b;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) b.v[8 * r + c] = c < 4 ? 1 : -1;
    return b;
}

Block8x8 Transposed(const Block8x8& in) {
    Block8x8 out;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) out.v[8 * c + r] = in.v[8 * r + c];
    return out;
}

Block8x8 Checkerboard(int32_t s) {
    Block8x8 b;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) b.v[8 * r + c] = ((r + c) & 1) != 0 ? -s : s;
    return b;
}

// Filled(1234) sums to 64 * 1234 = 78976 at DC, and the shift gives 9872. Filled(-32768) gives
// -2097152 >> 3 = -262144. An impulse of 1 becomes 0 everywhere while -1 stays -1, by the floor of
// the shift. An impulse of 8 at column 1 gives every row the signs of column 1: +1 for sequencies
// 0 to 3 and -1 for 4 to 7.
INSTANTIATE_TEST_SUITE_P(Cases, WhtWorked,
                         ::testing::Values(WhtCase{"zero", Filled(0), Filled(0)},
                                           WhtCase{"equal1234", Filled(1234), DcOnly(9872)},
                                           WhtCase{"equalMax", Filled(32767), DcOnly(262136)},
                                           WhtCase{"equalMin", Filled(-32768), DcOnly(-262144)},
                                           WhtCase{"impulse8", Impulse(0, 0, 8), Filled(1)},
                                           WhtCase{"impulse1", Impulse(0, 0, 1), Filled(0)},
                                           WhtCase{"impulseMinus1", Impulse(0, 0, -1), Filled(-1)},
                                           WhtCase{"impulseColumn1", Impulse(0, 1, 8), RowPattern()},
                                           WhtCase{"impulseRow1", Impulse(1, 0, 8), Transposed(RowPattern())},
                                           WhtCase{"checkerboard", Checkerboard(300), Impulse(7, 7, 2400)},
                                           WhtCase{"checkerboardNegative", Checkerboard(-5), Impulse(7, 7, -40)}),
                         [](const ::testing::TestParamInfo<WhtCase>& param_info) {
                             // Test names come from the case names, which gtest requires to be
                             // letters, digits or underscores.
                             return std::string(param_info.param.name);
                         });

TEST(Wht8x8, MatchesTheMatrixDefinitionOnRandomBlocks) {
    // A fixed seed keeps the 200 random blocks the same on every run.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> sample(-32768, 32767);
    for (int trial = 0; trial < 200; ++trial) {
        Block8x8 in;
        for (int32_t& v : in.v) v = sample(rng);
        Block8x8 b = in;
        Wht8x8(&b);
        ExpectBlock(b, ByDefinition(in));
        // The second application sees coefficients up to 2^18.
        Block8x8 again = b;
        Wht8x8(&again);
        ExpectBlock(again, ByDefinition(b));
        // Stops after the first failing trial, so one fault does not print 200 blocks of
        // mismatches.
        if (HasFailure()) return;
    }
}

// With every row equal, only row sequency 0 survives, so rows 1 to 7 of the output are zero; the
// transposed block puts everything in column 0. The quadratic row makes b.v[1] non-zero, so an
// all-zero output cannot pass.
TEST(Wht8x8, RowsEqualGiveCoefficientsInRowZeroOnly) {
    Block8x8 b;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) b.v[8 * r + c] = 37 * c * c - 500;
    Block8x8 cols = Transposed(b);
    Wht8x8(&b);
    Wht8x8(&cols);
    for (int i = 8; i < 64; ++i) EXPECT_EQ(b.v[i], 0) << i;
    for (int r = 0; r < 8; ++r)
        for (int c = 1; c < 8; ++c) EXPECT_EQ(cols.v[8 * r + c], 0) << r << "," << c;
    EXPECT_NE(b.v[1], 0);
}

// Two applications scale the input by 64 before two shifts by 3 divide it back. The bounds, -7 to
// 0 at the DC corner and -4 to 3 elsewhere, limit the rounding loss, and changed > 0 confirms the
// inputs do lose remainders.
TEST(Wht8x8, TwiceRestoresTheInputUpToTheDroppedRemainders) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> sample(-4096, 4095);
    int changed = 0;
    for (int trial = 0; trial < 500; ++trial) {
        Block8x8 in;
        for (int32_t& v : in.v) v = sample(rng);
        Block8x8 b = in;
        Wht8x8(&b);
        Wht8x8(&b);
        const int32_t corner = b.v[0] - in.v[0];
        ASSERT_GE(corner, -7);
        ASSERT_LE(corner, 0);
        for (int i = 1; i < 64; ++i) {
            ASSERT_GE(b.v[i] - in.v[i], -4) << i;
            ASSERT_LE(b.v[i] - in.v[i], 3) << i;
            changed += b.v[i] != in.v[i];
        }
    }
    EXPECT_GT(changed, 0);
}

TEST(Wht8x8, TwiceIsExactForEqualSamples) {
    // A filled block has only its DC term, 8 * s exactly, and the second transform gives s
    // everywhere, so neither shift drops a remainder.
    for (const int32_t s : {-32768, -1, 0, 1, 1234, 32767}) {
        Block8x8 b = Filled(s);
        Wht8x8(&b);
        Wht8x8(&b);
        ExpectBlock(b, Filled(s));
    }
}

TEST(WhtYCbCr, TransformsEachPlane) {
    // The inputs repeat the equal1234, impulse8 and checkerboard cases, so each plane must match
    // its single-block result.
    Block8x8 y = Filled(1234), cb = Impulse(0, 0, 8), cr = Checkerboard(300);
    WhtYCbCr(&y, &cb, &cr);
    ExpectBlock(y, DcOnly(9872));
    ExpectBlock(cb, Filled(1));
    ExpectBlock(cr, Impulse(7, 7, 2400));
}

}  // namespace
}  // namespace tessolve
