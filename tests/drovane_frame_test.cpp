// The denoiser's frame driver on whole frames: what a flat or grey picture
// keeps, that noise goes down, that the result is the same for every thread
// count, pitch and kernel variant, pictures of every border size, a frame
// left untouched when its working memory is missing, and planes kept from
// one frame to the next.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "drovane/controls.h"
#include "drovane/denoiser.h"
#include "drovane/kernels.h"
#include "frame/lookup_table.h"
#include "frame/plugin_heap.h"
#include "host/thread_pool.h"
#include "support/fp_modes.h"
#include "support/padded_frame.h"
#include "support/random_frame.h"

namespace drovane {
namespace {

using yc::testing::PaddedFrame;
using yc::testing::RandomFrame;

// Noise of 10 levels, the controls' other defaults.
constexpr DenoiserSettings kTypical = {100, 16, 28, 1};

struct Outcome {
    std::vector<PixelYC> result;
    int returned = -1;
    bool padding_intact = false;
};

Outcome Denoise(const std::vector<PixelYC>& pixels, int width, int height, const DenoiserSettings& settings,
                int threads = 1, int pitch = 0, const BlockKernels* kernels = nullptr) {
    PaddedFrame frame(pixels, width, height, pitch > 0 ? pitch : width);
    DenoiserState state = NewDenoiserState();
    if (kernels != nullptr) state.kernels = *kernels;
    Outcome run;
    if (!pluginkit::EnsureTable(&state, settings)) return run;
    yc::ThreadPool pool(threads);
    run.returned = FilterFrame(state, settings, frame.info(), pool.executor());
    pluginkit::ReleaseTable(&state.table);
    run.result = frame.Result();
    run.padding_intact = frame.PaddingIntact();
    return run;
}

std::vector<PixelYC> Flat(int width, int height, PixelYC colour) {
    return std::vector<PixelYC>(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
}

// Gaussian noise of `sigma` 8-bit levels on each of R, G and B of `clean`,
// as the host's BT.601 samples carry it.
std::vector<PixelYC> WithRgbNoise(const std::vector<PixelYC>& clean, double sigma, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma * 4096.0 / 255.0);
    std::vector<PixelYC> out = clean;
    for (PixelYC& p : out) {
        const double r = noise(rng), g = noise(rng), b = noise(rng);
        const double y = 0.299 * r + 0.587 * g + 0.114 * b;
        p.y = static_cast<int16_t>(std::lround(p.y + y));
        p.cb = static_cast<int16_t>(std::lround(p.cb + (b - y) / 1.772));
        p.cr = static_cast<int16_t>(std::lround(p.cr + (r - y) / 1.402));
    }
    return out;
}

double RmsError(const std::vector<PixelYC>& a, const std::vector<PixelYC>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double dy = a[i].y - b[i].y, dcb = a[i].cb - b[i].cb, dcr = a[i].cr - b[i].cr;
        sum += dy * dy + dcb * dcb + dcr * dcr;
    }
    return std::sqrt(sum / (3.0 * static_cast<double>(a.size())));
}

int MaxDifference(const std::vector<PixelYC>& a, const std::vector<PixelYC>& b) {
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int d : {a[i].y - b[i].y, a[i].cb - b[i].cb, a[i].cr - b[i].cr}) most = std::max(most, std::abs(d));
    return most;
}

// A smooth picture: gradients in every plane, `slope` units a pixel in Y.
// Sixteen shifts average each pixel over blocks whose centres lie half a
// pixel to one side on average, so a gradient moves by half its slope.
std::vector<PixelYC> Smooth(int width, int height, int slope = 1) {
    std::vector<PixelYC> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(PixelYC{static_cast<int16_t>(1000 + slope * (x + y)), static_cast<int16_t>(-300 + y),
                                     static_cast<int16_t>(200 - x)});
    return pixels;
}

TEST(DrovaneFrame, SigmaZeroLeavesTheFrameAsItWas) {
    const std::vector<PixelYC> pixels = RandomFrame(23, 17, 5);
    const Outcome run = Denoise(pixels, 23, 17, {0, 16, 27, 1});
    EXPECT_EQ(run.returned, 1);
    EXPECT_EQ(run.result, pixels);
}

// --- A grey picture stays grey at every number of shifts ----------------------------

struct GreyCase {
    int shifts;
    int wiener;
};

void PrintTo(const GreyCase& c, std::ostream* os) { *os << c.shifts << " shifts, wiener " << c.wiener; }

class GreyStaysGrey : public ::testing::TestWithParam<GreyCase> {};

TEST_P(GreyStaysGrey, AtEveryLevel) {
    const GreyCase& c = GetParam();
    for (int16_t level : {int16_t{0}, int16_t{37}, int16_t{2048}, int16_t{4095}, int16_t{4096}}) {
        const Outcome run = Denoise(Flat(21, 13, {level, 0, 0}), 21, 13, {200, c.shifts, 27, c.wiener});
        ASSERT_EQ(run.returned, 1);
        for (const PixelYC& p : run.result) {
            ASSERT_EQ(p.cb, 0) << "level " << level;
            ASSERT_EQ(p.cr, 0) << "level " << level;
            ASSERT_LE(std::abs(p.y - level), 1) << "level " << level;
        }
    }
}

std::vector<GreyCase> EveryShiftCount() {
    std::vector<GreyCase> cases;
    for (int n = 1; n <= 64; ++n) cases.push_back({n, n % 2});
    cases.push_back({16, 0});
    cases.push_back({64, 1});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Shifts, GreyStaysGrey, ::testing::ValuesIn(EveryShiftCount()));

// --- Flat and smooth pictures come back within rounding ------------------------------

struct KeepCase {
    const char* what;
    std::vector<PixelYC> pixels;
    DenoiserSettings settings;
    int tolerance;  // in host units
};

void PrintTo(const KeepCase& c, std::ostream* os) { *os << c.what; }

class KeepsClean : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeepsClean, WithinRounding) {
    const KeepCase& c = GetParam();
    const Outcome run = Denoise(c.pixels, 29, 19, c.settings);
    ASSERT_EQ(run.returned, 1);
    EXPECT_LE(MaxDifference(run.result, c.pixels), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, KeepsClean,
    ::testing::Values(KeepCase{"flat orange", Flat(29, 19, {2500, -700, 900}), kTypical, 1},
                      KeepCase{"flat at the 16-bit top", Flat(29, 19, {32767, 0, 0}), kTypical, 0},
                      KeepCase{"flat at the 16-bit ends", Flat(29, 19, {32767, 32767, -32768}), kTypical, 1},
                      // The Wiener pass shrinks a tint by sigma^2 / (P^2 + sigma^2) of its mean
                      // P: 0.05 % of a strong blue at sigma 30 levels.
                      KeepCase{"flat saturated blue, 64 shifts", Flat(29, 19, {600, 1900, -300}), {300, 64, 27, 1}, 2},
                      KeepCase{"flat, first pass only", Flat(29, 19, {1200, 400, 400}), {500, 3, 60, 0}, 1},
                      KeepCase{"gentle gradients, faint noise level", Smooth(29, 19), {1, 16, 27, 1}, 1},
                      KeepCase{"steep gradients, faint noise level", Smooth(29, 19, 8), {1, 64, 27, 1}, 1},
                      // At a real noise level the grids smooth the kink the mirrored margin
                      // makes at the edges, and sixteen shifts move a gradient by half a
                      // pixel: a gentle slope moves by at most a third of an 8-bit level.
                      KeepCase{"gentle gradients, first pass", Smooth(29, 19), {100, 16, 27, 0}, 6},
                      KeepCase{"gentle gradients, both passes", Smooth(29, 19), {100, 16, 27, 1}, 6}));

// --- Noise goes down -------------------------------------------------------------------

struct NoiseCase {
    DenoiserSettings settings;
    double sigma;    // 8-bit levels on R, G and B
    double at_most;  // RMS error left, as a fraction of the noisy input's
};

void PrintTo(const NoiseCase& c, std::ostream* os) {
    *os << "sigma " << c.sigma << ", shifts " << c.settings.shifts << ", wiener " << c.settings.wiener;
}

class ReducesNoise : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(ReducesNoise, OnASmoothPicture) {
    const NoiseCase& c = GetParam();
    const std::vector<PixelYC> clean = Smooth(64, 48);
    const std::vector<PixelYC> noisy = WithRgbNoise(clean, c.sigma, 11);
    const Outcome run = Denoise(noisy, 64, 48, c.settings, 3);
    ASSERT_EQ(run.returned, 1);
    EXPECT_LT(RmsError(run.result, clean), c.at_most * RmsError(noisy, clean));
}

INSTANTIATE_TEST_SUITE_P(Settings, ReducesNoise,
                         ::testing::Values(NoiseCase{{100, 16, 27, 1}, 10.0, 0.3},
                                           NoiseCase{{100, 16, 27, 0}, 10.0, 0.4},
                                           NoiseCase{{200, 4, 27, 1}, 20.0, 0.4},
                                           NoiseCase{{200, 64, 30, 1}, 20.0, 0.3},
                                           NoiseCase{{50, 1, 27, 0}, 5.0, 0.7}));

// --- The same result on every thread count, pitch and kernel variant ------------------

struct SameCase {
    int width, height;
    DenoiserSettings settings;
    bool extremes = false;  // samples at the 16-bit ends mixed in, far outside the picture's range
};

void PrintTo(const SameCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << ", shifts " << c.settings.shifts << ", wiener " << c.settings.wiener
        << (c.extremes ? ", extreme samples" : "");
}

class SameResult : public ::testing::TestWithParam<SameCase> {};

TEST_P(SameResult, ForEveryThreadCountPitchAndVariant) {
    const SameCase& c = GetParam();
    const std::vector<PixelYC> pixels =
        c.extremes ? RandomFrame(c.width, c.height, 8, 3000) : WithRgbNoise(Smooth(c.width, c.height), 15.0, 3);
    const BlockKernels reference = BlockKernelVariants().reference();
    const Outcome want = Denoise(pixels, c.width, c.height, c.settings, 1, 0, &reference);
    ASSERT_EQ(want.returned, 1);
    for (int threads : {1, 2, 3, 8})
        for (int extra : {0, 1, 7}) {
            const Outcome got = Denoise(pixels, c.width, c.height, c.settings, threads, c.width + extra);
            EXPECT_EQ(got.result, want.result) << threads << " threads, pitch " << c.width + extra;
            EXPECT_TRUE(got.padding_intact) << threads << " threads, pitch " << c.width + extra;
        }
    const BlockKernelRegistry& variants = BlockKernelVariants();
    for (int row = 1; row < variants.size(); ++row) {
        if (!variants.supported(row)) continue;
        const BlockKernels kernels = variants.kernels(row);
        EXPECT_EQ(Denoise(pixels, c.width, c.height, c.settings, 2, 0, &kernels).result, want.result)
            << variants.isa(row).name;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, SameResult,
                         ::testing::Values(SameCase{67, 41, kTypical}, SameCase{40, 33, {250, 64, 30, 1}},
                                           SameCase{33, 24, {80, 5, 20, 0}}, SameCase{9, 70, {150, 11, 27, 1}},
                                           SameCase{50, 27, {500, 64, 60, 1}, true},
                                           SameCase{31, 17, {500, 16, 10, 0}, true}));

// --- Every border size ------------------------------------------------------------------

struct SizeCase {
    int width, height;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class BorderSizes : public ::testing::TestWithParam<SizeCase> {};

// A flat picture stays flat at any size, noise goes down, and every variant
// and thread count agrees (the margins are mirrored however small the
// picture). In a picture narrower than a block the mirrored samples repeat
// within each block, and with them the noise, which then passes the
// threshold more often: below 4 pixels noise is not checked.
TEST_P(BorderSizes, DenoiseWholePictures) {
    const SizeCase& c = GetParam();
    const std::vector<PixelYC> clean = Flat(c.width, c.height, {1800, -200, 350});
    const Outcome flat = Denoise(clean, c.width, c.height, kTypical, 2);
    ASSERT_EQ(flat.returned, 1);
    EXPECT_LE(MaxDifference(flat.result, clean), 1);

    const std::vector<PixelYC> noisy = WithRgbNoise(clean, 10.0, 7);
    const BlockKernels reference = BlockKernelVariants().reference();
    const Outcome want = Denoise(noisy, c.width, c.height, kTypical, 1, 0, &reference);
    ASSERT_EQ(want.returned, 1);
    if (c.width >= 4 && c.height >= 4) {
        EXPECT_LT(RmsError(want.result, clean), 0.7 * RmsError(noisy, clean));
    }
    EXPECT_EQ(Denoise(noisy, c.width, c.height, kTypical, 3, c.width + 3).result, want.result);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BorderSizes,
                         ::testing::Values(SizeCase{1, 1}, SizeCase{2, 1}, SizeCase{1, 17}, SizeCase{17, 1},
                                           SizeCase{7, 9}, SizeCase{8, 8}, SizeCase{9, 7}, SizeCase{15, 16},
                                           SizeCase{16, 16}, SizeCase{23, 5}, SizeCase{31, 33}));

// The host's thread may be in any rounding mode when it builds the table and
// filters: the result is the same, and the thread gets its mode back.
TEST(DrovaneFrame, TheHostThreadsRoundingModeChangesNothing) {
    const std::vector<PixelYC> pixels = WithRgbNoise(Smooth(45, 30), 12.0, 21);
    for (const DenoiserSettings& settings : {kTypical, DenoiserSettings{137, 9, 23, 0}}) {
        const Outcome want = Denoise(pixels, 45, 30, settings, 2);
        for (const yc::testing::SseMode& mode :
             {yc::testing::kSseTowardZeroFlushingDenormals, yc::testing::kSseTowardMinusInfinity}) {
            Outcome got;
            const unsigned before = mode.Apply(_mm_getcsr());
            const unsigned after = yc::testing::RunInSseMode(mode, [&] { got = Denoise(pixels, 45, 30, settings, 2); });
            EXPECT_EQ(got.result, want.result) << mode.name;
            EXPECT_EQ(after, before) << mode.name;
        }
    }
}

TEST(DrovaneFrame, MissingMemoryLeavesTheFrameUntouched) {
    const std::vector<PixelYC> pixels = RandomFrame(30, 20, 9);
    PaddedFrame frame(pixels, 30, 20, 33);
    DenoiserState state = NewDenoiserState();
    ASSERT_TRUE(pluginkit::EnsureTable(&state, kTypical));
    yc::ThreadPool pool(2);
    pluginkit::FailHeapAllocationAt(1);
    EXPECT_EQ(FilterFrame(state, kTypical, frame.info(), pool.executor()), 0);
    pluginkit::FailHeapAllocationAt(0);
    EXPECT_EQ(frame.Result(), pixels);
    EXPECT_EQ(FilterFrame(state, kTypical, frame.info(), pool.executor()), 1);
    EXPECT_NE(frame.Result(), pixels);
    pluginkit::ReleaseTable(&state.table);
}

// --- Planes kept from one frame to the next -------------------------------------------

// One frame of a sequence through one state: its size, settings and noise.
struct KeptFrame {
    int width, height;
    DenoiserSettings settings;
    uint32_t seed;
};

struct KeptCase {
    const char* name;
    std::vector<KeptFrame> frames;
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class KeptPlanes : public ::testing::TestWithParam<KeptCase> {};

// A state that filtered other frames before gives each frame exactly what a
// fresh state gives it: nothing the last frame left in the planes (sums,
// margins, the pilot) reaches the next.
TEST_P(KeptPlanes, GiveWhatFreshPlanesGive) {
    DenoiserState state = NewDenoiserState();
    yc::ThreadPool pool(2);
    for (size_t i = 0; i < GetParam().frames.size(); ++i) {
        const KeptFrame& f = GetParam().frames[i];
        SCOPED_TRACE("frame " + std::to_string(i));
        const std::vector<PixelYC> pixels = RandomFrame(f.width, f.height, f.seed);
        ASSERT_TRUE(pluginkit::EnsureTable(&state, f.settings));
        pluginkit::RebuildTable(&state, f.settings);
        PaddedFrame frame(pixels, f.width, f.height, f.width + 5);
        ASSERT_EQ(FilterFrame(state, f.settings, frame.info(), pool.executor()), 1);
        EXPECT_NE(state.table.working.block, nullptr);
        EXPECT_EQ(frame.Result(), Denoise(pixels, f.width, f.height, f.settings, 2, f.width + 5).result);
        EXPECT_TRUE(frame.PaddingIntact());
    }
    pluginkit::ReleaseTable(&state.table);
    EXPECT_EQ(state.table.working.block, nullptr);
}

const KeptCase kKeptCases[] = {
    {"SameSizeAgain", {{40, 27, kTypical, 1}, {40, 27, kTypical, 2}, {40, 27, kTypical, 3}}},
    {"SmallerAfterLarger", {{53, 41, kTypical, 4}, {29, 18, kTypical, 5}, {53, 41, kTypical, 6}}},
    {"LargerAfterSmaller", {{17, 12, kTypical, 7}, {48, 35, kTypical, 8}}},
    {"WienerAfterHardOnly", {{40, 27, {137, 9, 23, 0}, 9}, {40, 27, kTypical, 10}}},
    {"HardOnlyAfterWiener", {{40, 27, kTypical, 11}, {40, 27, {300, 5, 35, 0}, 12}}},
    {"OtherShiftsAndSigma", {{33, 33, {80, 64, 27, 1}, 13}, {33, 33, {250, 2, 30, 1}, 14}}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, KeptPlanes, ::testing::ValuesIn(kKeptCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Once the planes exist, a frame of the same size takes nothing from the
// heap; a larger one needs a larger block, and when the heap refuses it the
// frame is left as it was, nothing is held, and the next frame makes it.
TEST(DrovaneFrame, FramesAfterTheFirstTakeMemoryOnlyToGrow) {
    const std::vector<PixelYC> first = RandomFrame(30, 20, 21);
    const std::vector<PixelYC> same = RandomFrame(30, 20, 22);
    const std::vector<PixelYC> larger = RandomFrame(40, 20, 23);  // rows of more elements than 30 need
    const std::vector<PixelYC> same_wanted = Denoise(same, 30, 20, kTypical, 2).result;
    const std::vector<PixelYC> larger_wanted = Denoise(larger, 40, 20, kTypical, 2).result;
    DenoiserState state = NewDenoiserState();
    ASSERT_TRUE(pluginkit::EnsureTable(&state, kTypical));
    yc::ThreadPool pool(2);
    PaddedFrame warm(first, 30, 20, 30);
    ASSERT_EQ(FilterFrame(state, kTypical, warm.info(), pool.executor()), 1);

    PaddedFrame again(same, 30, 20, 30);
    pluginkit::FailHeapAllocationAt(1);
    EXPECT_EQ(FilterFrame(state, kTypical, again.info(), pool.executor()), 1);
    pluginkit::FailHeapAllocationAt(0);
    EXPECT_EQ(again.Result(), same_wanted);

    PaddedFrame grown(larger, 40, 20, 40);
    pluginkit::FailHeapAllocationAt(1);
    EXPECT_EQ(FilterFrame(state, kTypical, grown.info(), pool.executor()), 0);
    pluginkit::FailHeapAllocationAt(0);
    EXPECT_EQ(grown.Result(), larger);
    EXPECT_EQ(state.table.working.block, nullptr);
    EXPECT_EQ(FilterFrame(state, kTypical, grown.info(), pool.executor()), 1);
    EXPECT_EQ(grown.Result(), larger_wanted);
    pluginkit::ReleaseTable(&state.table);
}

}  // namespace
}  // namespace drovane
