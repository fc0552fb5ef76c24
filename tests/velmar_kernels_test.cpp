// Hand-worked cases for the line kernels: the end rules of the line model,
// the fixed-point rounding, saturation and the blur's edge formulas.
#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "velmar/diff_tables.h"
#include "velmar/line_kernels.h"

namespace velmar {
namespace {

// A table whose every entry is f(d), and a kernel with chosen weights.
struct CustomTables {
    std::vector<int32_t> diff = std::vector<int32_t>(kDiffTableEntries);
    std::vector<int32_t> kernel = std::vector<int32_t>(kSpatialKernelSize, 0);
    int radius;

    template <typename F>
    CustomTables(int r, std::vector<int32_t> weights, F f) : radius(r) {
        for (int d = -kDiffTableReach; d <= kDiffTableReach; ++d) diff[static_cast<size_t>(d + kDiffTableReach)] = f(d);
        for (int i = 0; i < 2 * r + 1; ++i) kernel[static_cast<size_t>(i)] = weights[static_cast<size_t>(i)];
    }
    PassTables pass() const { return PassTables{diff.data() + kDiffTableReach, kernel.data() + radius, radius}; }
};

auto Identity = [](int d) { return d; };

// Rows of one plane: Y only, Cb and Cr zero.
std::vector<int16_t> Interleave(const std::vector<int16_t>& y) {
    std::vector<int16_t> out(3 * y.size(), 0);
    for (size_t i = 0; i < y.size(); ++i) out[3 * i] = y[i];
    return out;
}
std::vector<int16_t> PlaneY(const std::vector<int16_t>& interleaved) {
    std::vector<int16_t> out(interleaved.size() / 3);
    for (size_t i = 0; i < out.size(); ++i) out[i] = interleaved[3 * i];
    return out;
}

std::vector<int16_t> FluxH(const std::vector<int16_t>& y, const CustomTables& t) {
    const auto in = Interleave(y);
    std::vector<int16_t> out(in.size());
    kScalarKernels.flux_row_h(in.data(), out.data(), static_cast<int>(y.size()), t.pass());
    return PlaneY(out);
}

// Vertical pass over a column of one sample per row, the whole column as one
// band: the kernel applies the end rules itself.
std::vector<int16_t> FluxV(const std::vector<int16_t>& column, const CustomTables& t) {
    const int h = static_cast<int>(column.size());
    std::vector<int16_t> out(column.size());
    const ColumnBand band{.in = column.data(),
                          .guide = nullptr,
                          .out = out.data(),
                          .in_pitch = 1,
                          .guide_pitch = 0,
                          .out_pitch = 1,
                          .count = 1,
                          .height = h,
                          .y_begin = 0,
                          .y_end = h};
    kScalarKernels.flux_band_v(band, t.pass());
    return out;
}

// Radius 3, weight 8192 on every side tap: out = s + floor(sum of differences / 8).
const CustomTables kEighths(3, {8192, 8192, 8192, 0, 8192, 8192, 8192}, Identity);

struct LineCase {
    const char* what;
    std::vector<int16_t> in;
    std::vector<int16_t> out;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

class FluxLineModel : public ::testing::TestWithParam<LineCase> {};

// The same line must come out the same through the horizontal and the vertical kernel.
TEST_P(FluxLineModel, HorizontalAndVerticalFollowTheEndRules) {
    const LineCase& c = GetParam();
    EXPECT_EQ(FluxH(c.in, kEighths), c.out) << c.what;
    EXPECT_EQ(FluxV(c.in, kEighths), c.out) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Worked, FluxLineModel,
                         ::testing::Values(
                             // At the start a missing tap reads the centre and adds nothing: x = 1
                             // sees the 80 once, x = 0 loses 3 * 80 / 8.
                             LineCase{"bright first sample", {80, 0, 0, 0, 0, 0, 0, 0}, {50, 10, 10, 10, 0, 0, 0, 0}},
                             // At the end a missing tap reads the last sample: x = w - 2 sees the
                             // 80 three times, x = w - 3 twice.
                             LineCase{"bright last sample", {0, 0, 0, 0, 0, 0, 0, 80}, {0, 0, 0, 0, 10, 20, 30, 50}},
                             LineCase{"constant", {7, 7, 7, 7, 7}, {7, 7, 7, 7, 7}},
                             // Three samples with radius 3: both rules inside one sum.
                             LineCase{"short line", {0, 80, 0}, {10, 40, 10}}, LineCase{"single sample", {123}, {123}},
                             // Negative sums round toward minus infinity.
                             LineCase{"floor", {0, -1, 0, 0, 0, 0, 0}, {-1, -1, -1, -1, -1, 0, 0}}));

struct ShiftCase {
    int32_t weight;
    int16_t neighbour;
    int16_t out;
};

void PrintTo(const ShiftCase& c, std::ostream* os) { *os << "weight " << c.weight << " neighbour " << c.neighbour; }

class FluxRounding : public ::testing::TestWithParam<ShiftCase> {};

// S = -1 moves down by one, 65535 not at all, 65536 up by one.
TEST_P(FluxRounding, ArithmeticShiftBySixteen) {
    const ShiftCase& c = GetParam();
    const CustomTables t(1, {0, 0, c.weight}, Identity);
    EXPECT_EQ(FluxH({0, c.neighbour}, t)[0], c.out);
}

INSTANTIATE_TEST_SUITE_P(Worked, FluxRounding,
                         ::testing::Values(ShiftCase{1, -1, -1}, ShiftCase{65535, 1, 0}, ShiftCase{65536, 1, 1},
                                           ShiftCase{65535, -1, -1}, ShiftCase{65536, -1, -1},
                                           ShiftCase{65537, -1, -2}));

TEST(FluxKernel, StoresSaturateInsteadOfWrapping) {
    const CustomTables up(1, {0, 0, 65536}, [](int) { return 100; });
    EXPECT_EQ(FluxH({32767, 0}, up)[0], 32767);
    EXPECT_EQ(FluxH({32700, 0}, up)[0], 32767);
    const CustomTables down(1, {0, 0, 65536}, [](int) { return -100; });
    EXPECT_EQ(FluxH({-32768, 0}, down)[0], -32768);
}

TEST(FluxKernel, DifferencesBeyondTheTableTakeTheNearestEntry) {
    const CustomTables t(1, {65536, 0, 65536}, Identity);
    EXPECT_EQ(FluxH({-32768, 32767}, t), (std::vector<int16_t>{-32768 + 4500, 32767 - 4500}));
    EXPECT_EQ(FluxH({0, 4500}, t), (std::vector<int16_t>{4500, 0}));
    EXPECT_EQ(FluxH({0, -4501}, t), (std::vector<int16_t>{-4500, -1}));
}

std::vector<int16_t> GuidedH(const std::vector<int16_t>& y, const std::vector<int16_t>& g, const CustomTables& t) {
    const auto in = Interleave(y);
    const auto guide = Interleave(g);
    std::vector<int16_t> out(in.size());
    kScalarKernels.guided_row_h(in.data(), guide.data(), out.data(), static_cast<int>(y.size()), t.pass());
    return PlaneY(out);
}

TEST(GuidedKernel, WeightsComeFromTheGuideDifference) {
    // Entry 256 for guide differences up to 10, 0 beyond; kernel 128 each side.
    const CustomTables t(1, {128, 0, 128}, [](int d) { return d >= -10 && d <= 10 ? 256 : 0; });
    // Guide edge between x = 1 and x = 2: no flow across it.
    EXPECT_EQ(GuidedH({0, 100, 200, 300}, {0, 0, 50, 50}, t), (std::vector<int16_t>{50, 50, 250, 250}));
}

TEST(GuidedKernel, LargeImageDifferencesNeitherOverflowNorWrap) {
    // 256 * 256 per tap: a full step to the neighbour, 65535 * 65536 in all.
    const CustomTables t(1, {256, 0, 256}, [](int) { return 256; });
    EXPECT_EQ(GuidedH({-32768, 32767}, {0, 0}, t), (std::vector<int16_t>{32767, -32768}));
}

TEST(GuidedKernel, TapsBeforeTheStartAddNothingEvenWhereTheGuideVaries) {
    const CustomTables t(3, {8192, 8192, 8192, 0, 8192, 8192, 8192}, [](int) { return 1; });
    const auto out = GuidedH({0, 0, 0, 0, 0}, {900, -3, 17, 4, 2}, t);
    EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 0, 0, 0}));
}

std::vector<int16_t> BlurH(const std::vector<int16_t>& y) {
    const auto in = Interleave(y);
    std::vector<int16_t> out(in.size());
    kScalarKernels.blur_row_h(in.data(), out.data(), static_cast<int>(y.size()));
    return PlaneY(out);
}

class GuideBlurLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(GuideBlurLine, EdgeFormulas) { EXPECT_EQ(BlurH(GetParam().in), GetParam().out) << GetParam().what; }

INSTANTIATE_TEST_SUITE_P(
    Worked, GuideBlurLine,
    ::testing::Values(
        // Position 0 mirrors (6, 8, 2), position 1 repeats the end (5, 6, 4, 1).
        LineCase{"impulse at the start", {16, 0, 0, 0, 0, 0}, {6, 5, 1, 0, 0, 0}},
        LineCase{"impulse at the end", {0, 0, 0, 0, 0, 16}, {0, 0, 0, 1, 5, 6}},
        LineCase{"four samples: no inner position", {16, 0, 0, 32}, {6, 7, 11, 12}},
        LineCase{"five samples: one inner position", {0, 0, 16, 0, 0}, {2, 4, 6, 4, 2}},
        LineCase{"constant", {-9, -9, -9, -9, -9, -9, -9}, {-9, -9, -9, -9, -9, -9, -9}},
        LineCase{"all minimum", {-32768, -32768, -32768, -32768, -32768}, {-32768, -32768, -32768, -32768, -32768}},
        LineCase{"all maximum", {32767, 32767, 32767, 32767, 32767}, {32767, 32767, 32767, 32767, 32767}},
        LineCase{"floor", {-1, 0, 0, 0, 0}, {-1, -1, -1, 0, 0}},
        // Shorter lines repeat the end sample for every missing tap.
        LineCase{"three samples", {16, 0, 0}, {11, 5, 1}}, LineCase{"two samples", {16, 0}, {11, 5}},
        LineCase{"one sample", {-5}, {-5}}));

TEST(GuideBlurKernel, VerticalFormWeighsFiveRows) {
    const std::vector<int16_t> rows[5] = {{16, 0}, {0, 16}, {0, 0}, {16, 16}, {-16, 32}};
    const int16_t* taps[5] = {rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(), rows[4].data()};
    std::vector<int16_t> out(2);
    kScalarKernels.blur_row_v(taps, out.data(), 2);
    EXPECT_EQ(out, (std::vector<int16_t>{4, 10}));
}

}  // namespace
}  // namespace velmar
