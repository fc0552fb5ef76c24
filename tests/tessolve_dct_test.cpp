/*
 * Checks the integer 8x8 forward and inverse DCT against exact expected blocks. The inputs are
 * uniform blocks, DC-only coefficients that land on rounding ties, a ramp, single impulses, and
 * two fixed sawtooth reference blocks. Random blocks are held within one step of a
 * double-precision ideal, and round trips within one step of their input. The YCbCr wrappers are
 * then shown to give, plane by plane, the single-block results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/blocks.h"
#include "tessolve/dct.h"

namespace tessolve {
namespace {

using testing::Filled;
using testing::Impulse;

// The ideal orthonormal DCT in double precision, rounded once.
Block8x8 IdealForward(const Block8x8& in) {
    const double pi = std::acos(-1.0);
    auto basis = [&](int k, int n) {
        // Scaling by sqrt(1/8) for k = 0 and 1/2 otherwise makes the basis orthonormal, so a block
        // filled with s has DC 64 * s / 8 = 8s.
        return (k == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * n + 1) * k * pi / 16.0);
    };
    Block8x8 out;
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
            double sum = 0.0;
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c) sum += in.v[8 * r + c] * basis(u, r) * basis(v, c);
            // Rounding happens once, with lround (halves away from zero), after the full sum.
            out.v[8 * u + v] = static_cast<int32_t>(std::lround(sum));
        }
    return out;
}

TEST(ForwardDct8x8, EqualSamplesGiveOnlyTheDcAndComeBackExactly) {
    // The list includes both 16-bit limits; 8 * -32768 = -262144 still fits in int32_t.
    for (const int32_t s : {-32768, -32767, -1000, -1, 0, 1, 3, 1234, 32766, 32767}) {
        Block8x8 b = Filled(s);
        ForwardDct8x8(&b);
        EXPECT_EQ(b.v[0], 8 * s) << s;
        // ASSERT ends the test at the first wrong element, so one broken case reports once.
        for (int i = 1; i < 64; ++i) ASSERT_EQ(b.v[i], 0) << "s " << s << " element " << i;
        InverseDct8x8(&b);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(b.v[i], s) << "s " << s << " element " << i;
    }
}

struct DcCase {
    int32_t dc;
    int32_t sample;
};

// gtest prints a case through this; only the DC identifies it.
void PrintTo(const DcCase& c, std::ostream* os) { *os << "dc " << c.dc; }

class InverseDctOfDc : public ::testing::TestWithParam<DcCase> {};

// 20 and 28 give exactly 2.5 and 3.5 before the conversion (ties to even);
// 12 gives 1.49999988 in single precision.
TEST_P(InverseDctOfDc, GivesEqualSamples) {
    Block8x8 b = Impulse(0, 0, GetParam().dc);
    InverseDct8x8(&b);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(b.v[i], GetParam().sample) << "dc " << GetParam().dc << " element " << i;
}

// Each dc d expects d / 8 rounded, so 800 gives 100 and 8 gives 1. The ideal value for 4 is 0.5,
// and the expected sample is 0.
INSTANTIATE_TEST_SUITE_P(Cases, InverseDctOfDc,
                         ::testing::Values(DcCase{800, 100}, DcCase{8, 1}, DcCase{20, 2}, DcCase{28, 4},
                                           DcCase{-20, -2}, DcCase{-28, -4}, DcCase{12, 1}, DcCase{4, 0},
                                           DcCase{0, 0}));

TEST(ForwardDct8x8, RampGivesOnlyRowZeroAndInvertsExactly) {
    Block8x8 ramp;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) ramp.v[8 * r + c] = 100 * c;
    Block8x8 b = ramp;
    ForwardDct8x8(&b);
    const int32_t row0[8] = {2800, -1822, 0, -190, 0, -57, 0, -14};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(b.v[c], row0[c]) << c;
    for (int i = 8; i < 64; ++i) EXPECT_EQ(b.v[i], 0) << i;
    InverseDct8x8(&b);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(b.v[i], ramp.v[i]) << i;
}

TEST(ForwardDct8x8, SingleImpulse) {
    Block8x8 b = Impulse(0, 0, 1000);
    ForwardDct8x8(&b);
    // Entry k is 1000 * basis(0,0) * basis(k,0); for k = 1 that is 1000 * 0.3536 * 0.5 * cos(π/16)
    // ≈ 173.4, which gives 173.
    const int32_t edge[8] = {125, 173, 163, 147, 125, 98, 68, 34};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(b.v[k], edge[k]) << "row 0 column " << k;
        EXPECT_EQ(b.v[8 * k], edge[k]) << "column 0 row " << k;
    }
    // (1,1) is 250 * cos²(π/16) ≈ 240.49, which gives 240; (7,7) is 250 * cos²(7π/16) ≈ 9.5, which
    // gives 10.
    EXPECT_EQ(b.v[8 * 1 + 1], 240);
    EXPECT_EQ(b.v[8 * 7 + 7], 10);

    // Scaled down to 8, the DC is 1, (1,1) ≈ 1.92 gives 2, and (0,7) ≈ 0.28 gives 0.
    Block8x8 small = Impulse(0, 0, 8);
    ForwardDct8x8(&small);
    EXPECT_EQ(small.v[0], 1);
    EXPECT_EQ(small.v[8 * 1 + 1], 2);
    EXPECT_EQ(small.v[7], 0);
    EXPECT_EQ(small.v[8 * 7], 0);
}

TEST(InverseDct8x8, FirstHorizontalFrequency) {
    Block8x8 b = Impulse(0, 1, 100);
    InverseDct8x8(&b);
    // Each sample is 100 * sqrt(1/8) * 0.5 * cos((2c+1)π/16), so c = 0 gives ≈ 17.34, which
    // becomes 17. The row plays no part because the vertical frequency is 0.
    const int32_t row[8] = {17, 15, 10, 3, -3, -10, -15, -17};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) EXPECT_EQ(b.v[8 * r + c], row[c]) << r << "," << c;
}

TEST(ForwardDct8x8, LargestAcCoefficientStaysAtTheTableEnd) {
    Block8x8 b = Filled(0);
    for (int r = 0; r < 8; ++r)
        for (const int c : {0, 3, 4, 7}) b.v[8 * r + c] = 9000;
    ForwardDct8x8(&b);
    EXPECT_EQ(b.v[0], 36000);
    EXPECT_EQ(b.v[4], 36000);
}

// Reference blocks from a separate single-precision evaluation of the flow
// graphs. On these inputs the order of the passes matters: with rows first,
// coefficients 15 and 57 of the forward block and sample 14 of the inverse
// block come out one off, and the ideal transform rounded once differs from
// the single-precision result in element 15 and in sample 14 respectively.
Block8x8 Sawtooth(int32_t step, int32_t modulus) {
    Block8x8 b;
    // With (755, 4001) the samples lie in -2000..2000. With (81, 6001), 63 * 81 = 5103 never
    // reaches the modulus, so the inputs rise by 81 per element from -3000.
    for (int i = 0; i < 64; ++i) b.v[i] = (i * step) % modulus - modulus / 2;
    return b;
}

TEST(ForwardDct8x8, MatchesTheReferenceBlock) {
    Block8x8 b = Sawtooth(755, 4001);
    ForwardDct8x8(&b);
    // clang-format off
    const int32_t expected[64] = {
          -284,  -1538,   -812,  -1306,  -1500,  -2145,   1960,    792,
          -474,   -745,  -1456,   1316,   -228,   -262,    849,  -1115,
          -271,    213,    146,   -375,    271,     75,   -354,    318,
          -637,   -226,  -1267,    399,    563,    -79,    -85,   -338,
           500,   -393,   -271,    694,   -500,   -138,    653,   -588,
         -1352,     45,  -1632,    -79,   1330,     16,   -764,     67,
           653,   -513,   -354,    906,   -653,   -180,    854,   -768,
         -2211,  -1116,  -5505,   1969,   2206,   -392,   -107,  -1669,
    };
    // clang-format on
    for (int i = 0; i < 64; ++i) EXPECT_EQ(b.v[i], expected[i]) << "row " << i / 8 << " column " << i % 8;
}

TEST(InverseDct8x8, MatchesTheReferenceBlock) {
    Block8x8 b = Sawtooth(81, 6001);
    InverseDct8x8(&b);
    // clang-format off
    const int32_t expected[64] = {
         -6888,    576,  -1147,     55,   -681,   -167,   -473,   -322,
         -8541,   2685,  -1940,    778,  -1032,    164,   -579,   -224,
          1253,   -623,    345,   -197,    173,    -67,     84,     12,
         -3229,    980,   -724,    281,   -387,     55,   -219,    -88,
           187,   -203,     81,    -69,     36,    -31,     12,     -8,
         -1885,    529,   -411,    149,   -222,     24,   -128,    -55,
          -511,     51,    -87,      7,    -51,    -11,    -35,    -23,
         -1132,    270,   -235,     72,   -129,      6,    -77,    -37,
    };
    // clang-format on
    for (int i = 0; i < 64; ++i) EXPECT_EQ(b.v[i], expected[i]) << "row " << i / 8 << " column " << i % 8;
}

TEST(ForwardDct8x8, StaysWithinOneOfTheIdealTransform) {
    // The fixed seed keeps the 300 blocks the same on every run.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> sample(-4096, 4095);
    int differing = 0;
    const int trials = 300;
    for (int trial = 0; trial < trials; ++trial) {
        Block8x8 in;
        for (int32_t& v : in.v) v = sample(rng);
        Block8x8 b = in;
        ForwardDct8x8(&b);
        const Block8x8 ideal = IdealForward(in);
        for (int i = 0; i < 64; ++i) {
            ASSERT_LE(std::abs(b.v[i] - ideal.v[i]), 1) << "trial " << trial << " element " << i;
            differing += b.v[i] != ideal.v[i];
        }
    }
    // 300 blocks of 64 make 19200 coefficients, and fewer than 384 (2%) may differ from the ideal.
    EXPECT_LT(differing, trials * 64 / 50);
}

TEST(InverseDct8x8, RoundTripMovesSamplesByAtMostOne) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> sample(-4096, 4095);
    int moved = 0;
    for (int trial = 0; trial < 300; ++trial) {
        Block8x8 in;
        for (int32_t& v : in.v) v = sample(rng);
        Block8x8 b = in;
        ForwardDct8x8(&b);
        InverseDct8x8(&b);
        for (int i = 0; i < 64; ++i) {
            ASSERT_LE(std::abs(b.v[i] - in.v[i]), 1) << "trial " << trial << " element " << i;
            moved += b.v[i] != in.v[i];
        }
    }
    // Requiring at least one moved sample shows that the round trip does lose rounding on random
    // data.
    EXPECT_GT(moved, 0);
}

TEST(DctYCbCr, TransformsEachPlane) {
    Block8x8 y = Impulse(0, 0, 1000), cb = Filled(-7), cr = Filled(0);
    ForwardDctYCbCr(&y, &cb, &cr);
    // These are the values of the single-block impulse and filled tests: 240 at (1,1), and 8 * -7
    // = -56.
    EXPECT_EQ(y.v[8 * 1 + 1], 240);
    EXPECT_EQ(cb.v[0], -56);
    EXPECT_EQ(cr.v[0], 0);
    Block8x8 y2 = Impulse(0, 0, 800), cb2 = Impulse(0, 0, 28), cr2 = Impulse(0, 1, 100);
    InverseDctYCbCr(&y2, &cb2, &cr2);
    // DC 800 gives 100, DC 28 gives the tie 3.5, expected as 4, and frequency (0,1) gives 17 at
    // column 0, as in the single-block tests.
    EXPECT_EQ(y2.v[63], 100);
    EXPECT_EQ(cb2.v[63], 4);
    EXPECT_EQ(cr2.v[0], 17);
}

}  // namespace
}  // namespace tessolve
