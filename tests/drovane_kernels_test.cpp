// The denoiser's arithmetic through its reference kernels: the DCT pair
// against the transform's definition, the colour basis against RGB, the
// hard threshold and the Wiener shrink on small fixtures, the shift pattern
// and the mirrored margins; and the kernel checker's entries catching
// faulty kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drovane/kernels.h"
#include "drovane/shift_pattern.h"
#include "drovane/transform_constants.h"
#include "drovane/workspace.h"
#include "kernel_check/drovane_kernel_entries.h"
#include "kernel_check/variant_comparison.h"

namespace drovane {
namespace {

// Every test goes through the scalar table, and the checker test at the end uses this same table
// as the reference to compare faulty tables against.
const BlockKernels& K() { return kScalarKernels; }

constexpr double kPi = 3.14159265358979323846;

// The orthonormal 2-D DCT-II by its definition: out[v][u], v vertical.
std::vector<double> DefinitionDct(const std::vector<double>& x) {
    // A direct sum with no fast factoring: each of the 64 outputs adds 64 cosine products. The
    // result is indexed 8v + u, row by vertical frequency, which the forward test compares in
    // transposed order.
    std::vector<double> out(64);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0.0;
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c)
                    sum += x[static_cast<size_t>(8 * r + c)] * std::cos((2 * r + 1) * v * kPi / 16) *
                           std::cos((2 * c + 1) * u * kPi / 16);
            // These factors make the transform orthonormal: sqrt(1/8) for frequency 0 and
            // sqrt(2/8) = 0.5 otherwise. For the flat block of 1234 the DC sum is 64 * 1234, and
            // times 0.125 it gives 9872; every other coefficient is 0.
            const double av = v == 0 ? std::sqrt(0.125) : 0.5, au = u == 0 ? std::sqrt(0.125) : 0.5;
            out[static_cast<size_t>(8 * v + u)] = av * au * sum;
        }
    return out;
}

// The forward transform through the two kernels, from one block of a plane.
CoefficientBlock Forward(const std::vector<double>& x) {
    // The samples become a float plane with stride 8. column_dct fills the intermediate band from
    // it, and row_dct turns that band into one CoefficientBlock (count 1). The test below checks
    // the layout of this column-then-row order.
    std::vector<float> plane(64), band(64);
    for (int i = 0; i < 64; ++i) plane[static_cast<size_t>(i)] = static_cast<float>(x[static_cast<size_t>(i)]);
    K().column_dct(plane.data(), 8, 8, band.data(), 8);
    CoefficientBlock block;
    K().row_dct(band.data(), 8, 1, &block);
    return block;
}

// A named 8x8 fixture: value(r, c) gives the sample at row r, column c, and what is printed
// through PrintTo as the parameter's name.
struct BlockCase {
    const char* what;
    double (*value)(int r, int c);
};

// gtest calls this overload to print a parameter, so failure messages show the fixture's name
// rather than its raw bytes.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.what; }

// The fixtures cover flat, single-direction, alternating, single-sample and irregular content,
// with magnitudes up to 7000.
const BlockCase kBlocks[] = {
    {"flat", [](int, int) { return 1234.0; }},
    {"horizontal ramp", [](int, int c) { return 100.0 * c - 300.0; }},
    {"vertical ramp", [](int r, int) { return -50.0 * r; }},
    {"horizontal cosine 3", [](int, int c) { return 500.0 * std::cos((2 * c + 1) * 3 * kPi / 16); }},
    {"checkerboard", [](int r, int c) { return (r + c) % 2 == 0 ? 4000.0 : -4000.0; }},
    {"impulse", [](int r, int c) { return r == 2 && c == 5 ? 7000.0 : 0.0; }},
    {"mixed", [](int r, int c) { return std::sin(r * 1.3 + c * 0.7) * 3000.0 + r * c; }},
};

class DctPair : public ::testing::TestWithParam<BlockCase> {};

// The coefficients are the definition's, transposed: element 8u + v holds
// horizontal frequency u, vertical v.
TEST_P(DctPair, ForwardIsTheOrthonormalDctTransposed) {
    std::vector<double> x(64);
    // Sample i is row i / 8, column i % 8, the same row-major order that Forward copies into the
    // plane.
    for (int i = 0; i < 64; ++i) x[static_cast<size_t>(i)] = GetParam().value(i / 8, i % 8);
    const std::vector<double> want = DefinitionDct(x);
    const CoefficientBlock got = Forward(x);
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
            EXPECT_NEAR(got.v[8 * u + v], want[static_cast<size_t>(8 * v + u)], 2e-3 * 8000.0)
                << "vertical " << v << ", horizontal " << u;
}

// The inverse gives the samples back: added into the sums as 4 times the
// sample, rounded.
TEST_P(DctPair, InverseAddsTheSamplesBackScaledAndRounded) {
    std::vector<double> x(64);
    for (int i = 0; i < 64; ++i) x[static_cast<size_t>(i)] = GetParam().value(i / 8, i % 8);
    CoefficientBlock block = Forward(x);
    std::vector<float> band(64, 0.0f);
    // The band starts at zero and the sums start at 1000 because both inverse kernels add into
    // their outputs. The 1000 left in every expected value shows that the column pass adds rather
    // than overwrites.
    K().row_idct_add(&block, 1, band.data(), 8);
    std::vector<int32_t> sums(64, 1000);
    K().column_idct_add(band.data(), 8, 8, sums.data(), 8);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(sums[static_cast<size_t>(i)], 1000 + kSumScale * x[static_cast<size_t>(i)], 2.0) << "sample " << i;
}

// Each of the seven fixtures runs both DctPair tests.
INSTANTIATE_TEST_SUITE_P(Blocks, DctPair, ::testing::ValuesIn(kBlocks));

// --- Hard threshold and Wiener shrink ---------------------------------------------------

struct ShrinkCase {
    const char* what;
    float coefficient, pilot, parameter;  // parameter: threshold or sigma^2
    float want;
};

void PrintTo(const ShrinkCase& c, std::ostream* os) { *os << c.what; }

class HardThreshold : public ::testing::TestWithParam<ShrinkCase> {};

// Every coefficient gets the same value, so each of the 63 AC positions is an identical check.
// Index 0, the DC, must come through unchanged even below the threshold: in case "below", 86 <
// 86.5 and the DC still keeps 86.
TEST_P(HardThreshold, ZeroesSmallCoefficientsAndKeepsTheMean) {
    const ShrinkCase& c = GetParam();
    CoefficientBlock block;
    for (float& v : block.v) v = c.coefficient;
    K().hard_threshold(&block, 1, c.parameter);
    EXPECT_EQ(block.v[0], c.coefficient) << "the DC coefficient";
    // ASSERT stops at the first wrong coefficient instead of reporting all 63.
    for (int i = 1; i < 64; ++i) ASSERT_EQ(block.v[i], c.want) << "coefficient " << i;
}

// The cases fix the boundary. A magnitude equal to the threshold survives in either sign, while 86
// against 86.5 is zeroed. Threshold 0 keeps even 0.25.
INSTANTIATE_TEST_SUITE_P(Fixtures, HardThreshold,
                         ::testing::Values(ShrinkCase{"below", 86.0f, 0.0f, 86.5f, 0.0f},
                                           ShrinkCase{"negative below", -86.0f, 0.0f, 86.5f, 0.0f},
                                           ShrinkCase{"at the threshold", 86.5f, 0.0f, 86.5f, 86.5f},
                                           ShrinkCase{"negative at the threshold", -86.5f, 0.0f, 86.5f, -86.5f},
                                           ShrinkCase{"above", 300.0f, 0.0f, 86.5f, 300.0f},
                                           ShrinkCase{"threshold 0 keeps everything", 0.25f, 0.0f, 0.0f, 0.25f}));

class WienerShrink : public ::testing::TestWithParam<ShrinkCase> {};

// n * p^2 / (p^2 + sigma^2), the DC coefficient included.
TEST_P(WienerShrink, ScalesByThePilotsSignalToNoise) {
    const ShrinkCase& c = GetParam();
    CoefficientBlock noisy, pilot;
    // Both blocks are uniform, so every coefficient, the DC included, must equal want.
    for (int i = 0; i < 64; ++i) {
        noisy.v[i] = c.coefficient;
        pilot.v[i] = c.pilot;
    }
    K().wiener_shrink(&noisy, &pilot, 1, c.parameter);
    for (int i = 0; i < 64; ++i) ASSERT_FLOAT_EQ(noisy.v[i], c.want) << "coefficient " << i;
}

// With sigma^2 = 256 the gain is p^2 / (p^2 + 256). For pilot 16 that is 256/512 = 0.5, so 10
// becomes 5. For pilot 48 it is 2304/2560 = 0.9, so 100 becomes 90. For pilot 16/3, p^2 = 256/9
// and the gain is exactly 0.1, so 100 becomes 10. The pilot's sign drops out in p^2.
INSTANTIATE_TEST_SUITE_P(Fixtures, WienerShrink,
                         ::testing::Values(ShrinkCase{"pilot at the noise level halves", 10.0f, 16.0f, 256.0f, 5.0f},
                                           ShrinkCase{"negative pilot, same gain", -10.0f, -16.0f, 256.0f, -5.0f},
                                           ShrinkCase{"pilot 0 removes", 500.0f, 0.0f, 256.0f, 0.0f},
                                           ShrinkCase{"strong pilot keeps 0.9", 100.0f, 48.0f, 256.0f, 90.0f},
                                           ShrinkCase{"weak pilot keeps 0.1", 100.0f, 16.0f / 3.0f, 256.0f, 10.0f}));

// --- The colour basis -----------------------------------------------------------------------

// R, G, B in host units from the host's BT.601 samples.
void Rgb(const int16_t* s, double rgb[3]) {
    // BT.601 inverted: s[0] is luma, s[2] feeds red and s[1] feeds blue. Green must come last,
    // solved from Y = 0.299R + 0.587G + 0.114B once R and B are known.
    rgb[0] = s[0] + 1.402 * s[2];
    rgb[2] = s[0] + 1.772 * s[1];
    rgb[1] = (s[0] - 0.299 * rgb[0] - 0.114 * rgb[2]) / 0.587;
}

TEST(ColourBasis, IsTheOrthonormalOpponentBasisOfRgb) {
    // The fixed seed keeps the 200 pixels the same on every run: luma spans 0..4096 and both
    // chroma values span -2048..2048.
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> y(0, 4096), c(-2048, 2048);
    std::vector<int16_t> samples;
    for (int i = 0; i < 200; ++i)
        for (int v : {y(rng), c(rng), c(rng)}) samples.push_back(static_cast<int16_t>(v));
    std::vector<float> o[3];
    for (auto& p : o) p.resize(200);
    K().to_basis_row(samples.data(), 200, o[0].data(), o[1].data(), o[2].data());
    for (size_t i = 0; i < 200; ++i) {
        double rgb[3];
        Rgb(&samples[3 * i], rgb);
        // The basis vectors are (1,1,1), (1,0,-1) and (1,-2,1), each divided by its length and
        // pairwise orthogonal. The tolerance is 0.02 in host units.
        EXPECT_NEAR(o[0][i], (rgb[0] + rgb[1] + rgb[2]) / std::sqrt(3.0), 0.02) << i;
        EXPECT_NEAR(o[1][i], (rgb[0] - rgb[2]) / std::sqrt(2.0), 0.02) << i;
        EXPECT_NEAR(o[2][i], (rgb[0] - 2 * rgb[1] + rgb[2]) / std::sqrt(6.0), 0.02) << i;
    }
}

// Ranges for the random luma and chroma, and how many shifts are simulated adding each sample into
// the sums.
struct RoundTripCase {
    const char* what;
    int16_t lo_y, hi_y, lo_c, hi_c;
    int shifts;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.what << ", " << c.shifts << " shifts"; }

class BasisRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// To the basis, summed as every shift would add the same sample, and back:
// the samples return exactly, grey included, and out-of-range values
// saturate at the 16-bit ends.
TEST_P(BasisRoundTrip, GivesTheSamplesBack) {
    const RoundTripCase& c = GetParam();
    // Seeding with the shift count gives each case its own pixels that repeat from run to run.
    std::mt19937 rng(static_cast<uint32_t>(c.shifts));
    std::uniform_int_distribution<int> y(c.lo_y, c.hi_y), chroma(c.lo_c, c.hi_c);
    constexpr int kCount = 301;
    std::vector<int16_t> samples;
    for (int i = 0; i < kCount; ++i)
        for (int v : {y(rng), chroma(rng), chroma(rng)}) samples.push_back(static_cast<int16_t>(v));
    std::vector<float> o[3];
    std::vector<int32_t> sums[3];
    for (int p = 0; p < 3; ++p) o[p].resize(kCount);
    K().to_basis_row(samples.data(), kCount, o[0].data(), o[1].data(), o[2].data());
    for (int p = 0; p < 3; ++p)
        for (float v : o[p]) sums[p].push_back(c.shifts * static_cast<int32_t>(std::lrint(kSumScale * v)));
    std::vector<int16_t> back(3 * kCount);
    K().from_basis_row(sums[0].data(), sums[1].data(), sums[2].data(), kCount, kSumScale * static_cast<float>(c.shifts),
                       back.data());
    // All three components of every pixel, grey ones included, must come back within one unit of
    // rounding.
    for (size_t i = 0; i < back.size(); ++i) ASSERT_LE(std::abs(back[i] - samples[i]), 1) << "sample " << i;
}

// Grey cases hold chroma at 0. Shift counts of 1, 16, 63 and 64 vary the divisor. The last case
// pushes luma and chroma past the 0..4096 and ±2048 of the others.
INSTANTIATE_TEST_SUITE_P(Samples, BasisRoundTrip,
                         ::testing::Values(RoundTripCase{"grey", 0, 4096, 0, 0, 1},
                                           RoundTripCase{"grey", 0, 4096, 0, 0, 64},
                                           RoundTripCase{"colours", 0, 4096, -2048, 2048, 1},
                                           RoundTripCase{"colours", 0, 4096, -2048, 2048, 16},
                                           RoundTripCase{"colours", 0, 4096, -2048, 2048, 63},
                                           RoundTripCase{"out of range", -600, 4800, -2600, 2600, 16}));

TEST(ColourBasis, GreyHasNoColourAndNoColourIsGrey) {
    // The three grey pixels include full-scale 4096 and a negative -5. Their colour components
    // must be exactly zero, not merely near it.
    const int16_t grey[] = {4096, 0, 0, 17, 0, 0, -5, 0, 0};
    float o[3][3];
    K().to_basis_row(grey, 3, o[0], o[1], o[2]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(o[1][i], 0.0f);
        EXPECT_EQ(o[2][i], 0.0f);
    }
    // In the other direction, any brightness with zero colour sums must give exactly zero chroma.
    // Here that is checked for a negative and a large sum, with divisor 4.
    const int32_t brightness[] = {28378, -7, 123456}, none[] = {0, 0, 0};
    int16_t back[9];
    K().from_basis_row(brightness, none, none, 3, 4.0f, back);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back[3 * i + 1], 0) << i;
        EXPECT_EQ(back[3 * i + 2], 0) << i;
    }
}

// --- The shifts and the margins ----------------------------------------------------------

std::set<std::pair<int, int>> Lattice(int step) {
    // Points (x, y) of the 8x8 block at spacing step: step 8 gives only (0,0), step 4 gives 4
    // points, step 2 gives 16 and step 1 gives all 64.
    std::set<std::pair<int, int>> points;
    for (int y = 0; y < 8; y += step)
        for (int x = 0; x < 8; x += step) points.insert({x, y});
    return points;
}

TEST(ShiftPattern, TheFirstFourAndSixteenCoverTheLatticeEvenly) {
    const std::pair<int, std::set<std::pair<int, int>>> cases[] = {
        {1, Lattice(8)}, {4, Lattice(4)}, {16, Lattice(2)}, {64, Lattice(1)}};
    // The first n shifts must be exactly the lattice of n points. A repeated shift would shrink
    // the set and fail, so each of these prefixes spreads evenly over the block.
    for (const auto& [n, want] : cases) {
        std::set<std::pair<int, int>> got;
        for (int k = 0; k < n; ++k) got.insert({ShiftAt(k).dx, ShiftAt(k).dy});
        EXPECT_EQ(got, want) << n << " shifts";
    }
    // Order within the first four is fixed too: the second shift is the block's centre.
    EXPECT_EQ(ShiftAt(1).dx, 4);
    EXPECT_EQ(ShiftAt(1).dy, 4);
}

TEST(ShiftPattern, PhasesHoldTheFirstNShiftsOncePerRowOffset) {
    for (int n = 1; n <= kMaxShifts; ++n) {
        ShiftPhase phases[8];
        // PhasesOf groups the first n shifts by row offset dy, writing into this array of 8. The
        // rows set fails if one dy is split over two phases. The multiset fails if a shift is
        // dropped or listed twice.
        const int count = PhasesOf(n, phases);
        std::multiset<std::pair<int, int>> got, want;
        std::set<int> rows;
        for (int p = 0; p < count; ++p) {
            EXPECT_TRUE(rows.insert(phases[p].dy).second) << n << " shifts: row offset " << phases[p].dy << " twice";
            for (int i = 0; i < phases[p].count; ++i) got.insert({phases[p].dx[i], phases[p].dy});
        }
        for (int k = 0; k < n; ++k) want.insert({ShiftAt(k).dx, ShiftAt(k).dy});
        EXPECT_EQ(got, want) << n << " shifts";
    }
}

TEST(Margins, ReflectRepeatsTheEdgeSampleForAnyLength) {
    struct Case {
        int i, n, want;
    };
    // Reflection repeats the edge sample and has period 2n. With n = 5, index -1 gives 0 and 5
    // gives 4, and both -8 and 12 give 2. Indices more than a length past either end are included,
    // and with n = 1 every index gives 0.
    const Case cases[] = {{-1, 5, 0}, {-2, 5, 1}, {-8, 5, 2}, {5, 5, 4}, {6, 5, 3}, {12, 5, 2}, {-1, 1, 0}, {-8, 1, 0},
                          {8, 1, 0},  {-3, 2, 1}, {-8, 2, 0}, {9, 2, 1}, {3, 3, 2}, {7, 7, 6},  {-8, 8, 7}, {15, 8, 0}};
    for (const Case& c : cases) EXPECT_EQ(Reflect(c.i, c.n), c.want) << c.i << " in " << c.n;
}

// --- The checker's entries catch faults ---------------------------------------------------

void ThresholdAtOrBelow(CoefficientBlock* blocks, int count, float threshold) {
    for (int b = 0; b < count; ++b)
        for (int i = 1; i < 64; ++i)
            if (std::fabs(blocks[b].v[i]) <= threshold) blocks[b].v[i] = 0.0f;
}

// Evaluates (n * p2) / (p2 + sigma2) left to right in float. Another grouping of the same formula
// can round differently in the last bits, and the checker must notice that.
void WienerReassociated(CoefficientBlock* noisy, const CoefficientBlock* pilot, int count, float sigma2) {
    for (int b = 0; b < count; ++b)
        for (int i = 0; i < 64; ++i) {
            const float p2 = pilot[b].v[i] * pilot[b].v[i];
            noisy[b].v[i] = noisy[b].v[i] * p2 / (p2 + sigma2);
        }
}

// Passes count - 1 to the reference, so the last of the requested items gets no addition into its
// sums.
void ColumnIdctOneShort(const float* band, ptrdiff_t band_stride, int count, int32_t* sums, ptrdiff_t stride) {
    kScalarKernels.column_idct_add(band, band_stride, count - 1, sums, stride);
}

void FromBasisTruncating(const int32_t* s1, const int32_t* s2, const int32_t* s3, int count, float divisor,
                         int16_t* samples) {
    kScalarKernels.from_basis_row(s1, s2, s3, count, divisor, samples);
    for (int i = 0; i < count; ++i) {
        // After the reference result, luma is recomputed from the sum and truncated where its
        // fraction is at least 0.5. That puts it one unit below rounding on exactly those samples,
        // for positive values below 32000.
        const float y = (static_cast<float>(s1[i]) / divisor) * kY1;
        if (y - std::floor(y) >= 0.5f && y < 32000.0f && y > 0.0f) samples[3 * i] = static_cast<int16_t>(y);
    }
}

TEST(DrovaneKernelChecker, FindsFaultyKernels) {
    struct Fault {
        const char* kernel;
        BlockKernels kernels;
    };
    std::vector<Fault> faults;
    // Copies the reference table and replaces one slot through a pointer to member, so each faulty
    // table differs from the reference in a single kernel.
    auto with = [](auto slot, auto fn) {
        BlockKernels k = kScalarKernels;
        k.*slot = fn;
        return k;
    };
    faults.push_back({"hard_threshold", with(&BlockKernels::hard_threshold, ThresholdAtOrBelow)});
    faults.push_back({"wiener_shrink", with(&BlockKernels::wiener_shrink, WienerReassociated)});
    faults.push_back({"column_idct_add", with(&BlockKernels::column_idct_add, ColumnIdctOneShort)});
    faults.push_back({"from_basis_row", with(&BlockKernels::from_basis_row, FromBasisTruncating)});
    for (const Fault& fault : faults) {
        bool found = false;
        for (const kernel_check::DrovaneKernelEntry& entry : kernel_check::DrovaneKernelEntries())
            if (std::string(entry.kernel) == fault.kernel) {
                found = true;
                EXPECT_TRUE(kernel_check::FindMismatch(entry, kScalarKernels, fault.kernels).has_value())
                    << fault.kernel << ": the fault went unnoticed";
            }
        EXPECT_TRUE(found) << "no entry for " << fault.kernel;
    }
}

}  // namespace
}  // namespace drovane
