// The denoiser's frame callback as the host calls it: its controls' worked
// values, the exchange of images, border and saturation cases, and its block
// pipeline. What both plug-ins owe the host is in plugin_contract_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "frame/plugin_heap.h"
#include "support/fake_host.h"
#include "support/fp_modes.h"
#include "support/padded_frame.h"
#include "support/random_frame.h"
#include "tessolve/block_kernels.h"
#include "tessolve/plugin.h"
#include "tessolve/wht.h"

namespace tessolve {
namespace {

using yc::testing::FakeHost;
using yc::testing::PaddedFrame;
using yc::testing::UniformNoise;

class TessolvePlugin : public ::testing::Test {
protected:
    void SetUp() override { ReleaseTable(); }
    void TearDown() override {
        pluginkit::FailHeapAllocationAt(0);
        ReleaseTable();
    }
    void ReleaseTable() { OnHostMessage(nullptr, HostMsgExit, 0, 0, nullptr, host_.instance()); }
    int Run(PaddedFrame& frame) { return ProcessFrame(host_.instance(), frame.info()); }
    int32_t Entry(int32_t c) const { return HostState().table.entries[c + kShrinkTableReach]; }
    int32_t& track(int i) { return host_.track(i); }
    int32_t& check(int i) { return host_.check(i); }

    // n_shift, threshold, strength, mode; FHT, DCT.
    FakeHost host_{{4, 200, 50, 1}, {1, 0}};
};

// --- The table from the controls --------------------------------------------

struct EntryCase {
    const char* what;
    int32_t threshold, strength, mode;
    std::vector<std::pair<int32_t, int32_t>> entries;  // coefficient, shrunk value
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.what; }

class TableFromControls : public TessolvePlugin, public ::testing::WithParamInterface<EntryCase> {};

// The threshold, strength and mode track bars reach the table the frame
// builds, and a change rebuilds it from them at once.
TEST_P(TableFromControls, HoldsTheWorkedValues) {
    const EntryCase& c = GetParam();
    auto expect_entries = [&](const char* when) {
        for (const auto& [coefficient, value] : c.entries)
            EXPECT_EQ(Entry(coefficient), value) << when << ", " << coefficient;
    };
    track(kThreshold) = c.threshold;
    track(kStrength) = c.strength;
    track(kMode) = c.mode;
    PaddedFrame frame(16, 16, 16);
    ASSERT_EQ(Run(frame), 1);
    expect_entries("built by the first frame");

    ReleaseTable();
    track(kThreshold) = 200;
    track(kStrength) = 50;
    track(kMode) = 1;
    ASSERT_EQ(Run(frame), 1);
    track(kThreshold) = c.threshold;
    track(kStrength) = c.strength;
    track(kMode) = c.mode;
    ASSERT_EQ(OnSettingsChanged(host_.instance(), nullptr), 1);
    expect_entries("rebuilt by a change");
}

INSTANTIATE_TEST_SUITE_P(Controls, TableFromControls,
                         ::testing::Values(EntryCase{"defaults, garrote 200 at 50%", 200, 50, 1, {{100, 50}}},
                                           EntryCase{"soft 200 at 50%", 200, 50, 0, {{199, 149}, {51, 1}}},
                                           EntryCase{"soft 0 at 1500%", 0, 1500, 0, {{36000, 34500}, {-1500, 0}}},
                                           EntryCase{"strength 0, the identity", 200, 0, 1, {{100, 100}}}));

// --- Whole frames ----------------------------------------------------------

TEST_F(TessolvePlugin, ExchangesTheImagesAndKeepsTheSource) {
    const std::vector<PixelYC> source = UniformNoise(45, 40, 2, -4000, 4000);
    PaddedFrame frame(source, 45, 40, 50);
    ASSERT_EQ(Run(frame), 1);
    EXPECT_TRUE(frame.Exchanged());
    EXPECT_EQ(frame.EditPixels(), source);
    EXPECT_NE(frame.Result(), source);
    EXPECT_TRUE(frame.PaddingIntact());
}

// With one shift (offset (3, 4), weight 65537) a pixel outside the grid
// comes out as s for s >= 0 and s - 1 for s < 0; -32768 saturates.
TEST_F(TessolvePlugin, SingleShiftBorderPixels) {
    track(kShifts) = 1;
    PaddedFrame images(24, 20, 24);
    images.Load(UniformNoise(24, 20, 3, -32768, 32767));
    const int16_t specials[] = {0, 1, -1, 32767, -32767, -32768, 4095, -4};
    for (int i = 0; i < 8; ++i) images.Edit(i, 0) = PixelYC{specials[i], specials[(i + 1) % 8], specials[(i + 2) % 8]};
    ASSERT_EQ(Run(images), 1);
    auto expected = [](int16_t s) { return static_cast<int16_t>(s >= 0 ? s : (s == -32768 ? s : s - 1)); };
    for (int32_t y = 0; y < images.height(); ++y)
        for (int32_t x = 0; x < images.width(); ++x) {
            const bool border = y < 4 || y == images.height() - 1 || x == images.width() - 1;
            if (!border) continue;
            const PixelYC s = images.Edit(x, y), out = images.Result(x, y);
            ASSERT_EQ(out.y, expected(s.y)) << x << "," << y;
            ASSERT_EQ(out.cb, expected(s.cb)) << x << "," << y;
            ASSERT_EQ(out.cr, expected(s.cr)) << x << "," << y;
        }
}

// With the default four shifts the bottom row and the rightmost column are
// inside no grid: four source terms of weight 16385.
TEST_F(TessolvePlugin, DefaultShiftsPixelOutsideEveryGrid) {
    PaddedFrame images(40, 32, 43);
    images.Load(UniformNoise(40, 32, 4, -2000, 2000));
    const int32_t bottom = images.height() - 1, right = images.width() - 1;
    images.Edit(0, bottom) = PixelYC{4096, 4095, -4};
    images.Edit(right, 5) = PixelYC{-4, 4096, 4095};
    ASSERT_EQ(Run(images), 1);
    EXPECT_EQ(images.Result(0, bottom).y, 4096);
    EXPECT_EQ(images.Result(0, bottom).cb, 4092);
    EXPECT_EQ(images.Result(0, bottom).cr, -8);
    EXPECT_EQ(images.Result(right, 5).y, -8);
    auto four_terms = [](int16_t s) { return 4 * ((16385 * s) >> 16); };
    for (int32_t x = 0; x < images.width(); ++x)
        ASSERT_EQ(images.Result(x, bottom).cb, four_terms(images.Edit(x, bottom).cb));
    for (int32_t y = 0; y < images.height(); ++y)
        ASSERT_EQ(images.Result(right, y).y, four_terms(images.Edit(right, y).y));
}

struct NoBlockCase {
    int32_t width, height, shifts;
};

void PrintTo(const NoBlockCase& c, std::ostream* os) { *os << c.width << "x" << c.height << " n_shift " << c.shifts; }

class FrameWithoutBlocks : public TessolvePlugin, public ::testing::WithParamInterface<NoBlockCase> {};

TEST_P(FrameWithoutBlocks, SumsTheWeightedSourceOncePerShift) {
    const NoBlockCase& p = GetParam();
    track(kShifts) = p.shifts;
    PaddedFrame images(UniformNoise(p.width, p.height, 5, -20000, 20000), p.width, p.height, p.width + 1);
    ASSERT_EQ(Run(images), 1);
    const int32_t weight = 65536 / p.shifts + 1;
    auto sum = [&](int16_t s) { return p.shifts * ((weight * s) >> 16); };
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            ASSERT_EQ(images.Result(x, y).y, sum(images.Edit(x, y).y)) << x << "," << y;
            ASSERT_EQ(images.Result(x, y).cr, sum(images.Edit(x, y).cr)) << x << "," << y;
        }
    EXPECT_TRUE(images.PaddingIntact());
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameWithoutBlocks,
                         ::testing::Values(NoBlockCase{8, 8, 4}, NoBlockCase{8, 8, 64}, NoBlockCase{40, 15, 3},
                                           NoBlockCase{100, 9, 16}, NoBlockCase{8, 40, 8}, NoBlockCase{1, 1, 2}));

struct SaturationCase {
    int16_t sample;
    int32_t use_wht;
    int16_t expected;
};

void PrintTo(const SaturationCase& c, std::ostream* os) {
    *os << "sample " << c.sample << (c.use_wht != 0 ? " WHT" : " DCT");
}

class UniformFrameSaturation : public TessolvePlugin, public ::testing::WithParamInterface<SaturationCase> {};

// 64 terms of floor(32767 * 1025 / 65536) = 512 sum to 32768, which a
// wrapping addition would turn into -32768.
TEST_P(UniformFrameSaturation, SixtyFourShiftsStayAtTheLimit) {
    track(kShifts) = 64;
    check(kUseWht) = GetParam().use_wht;
    check(kUseDct) = 1 - GetParam().use_wht;
    const int16_t s = GetParam().sample;
    PaddedFrame images(40, 32, 40, PixelYC{s, s, static_cast<int16_t>(s == 32767 ? 1000 : -1000)});
    ASSERT_EQ(Run(images), 1);
    const int16_t other = static_cast<int16_t>(s == 32767 ? 64 * ((1000 * 1025) >> 16) : 64 * ((-1000 * 1025) >> 16));
    for (int32_t y = 0; y < images.height(); ++y)
        for (int32_t x = 0; x < images.width(); ++x) {
            ASSERT_EQ(images.Result(x, y).y, GetParam().expected) << x << "," << y;
            ASSERT_EQ(images.Result(x, y).cb, GetParam().expected) << x << "," << y;
            ASSERT_EQ(images.Result(x, y).cr, other) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Limits, UniformFrameSaturation,
                         ::testing::Values(SaturationCase{32767, 1, 32767}, SaturationCase{32767, 0, 32767},
                                           SaturationCase{-32768, 1, -32768}, SaturationCase{-32768, 0, -32768}));

// Coefficients past the table's ends: a checkerboard of +-32767 gives a
// single Walsh-Hadamard coefficient of +-262136, which garrote shrinkage with
// threshold 0 and strength 1500 takes to +-262135.
TEST_F(TessolvePlugin, CoefficientBeyondTheTableIsShrunkByTheRule) {
    track(kShifts) = 1;
    track(kThreshold) = 0;
    track(kStrength) = 1500;
    track(kMode) = 1;
    PaddedFrame images(16, 16, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            images.Edit(x, y) = PixelYC{static_cast<int16_t>(((x + y) & 1) != 0 ? -32767 : 32767), 0, 0};
    ASSERT_EQ(Run(images), 1);
    // The block at (3, 4): 262135 >> 3 = 32766 and -262135 >> 3 = -32767,
    // which weight 65537 takes to -32768.
    for (int32_t y = 4; y < 12; ++y)
        for (int32_t x = 3; x < 11; ++x) {
            const int16_t expected = images.Edit(x, y).y > 0 ? 32766 : -32768;
            ASSERT_EQ(images.Result(x, y).y, expected) << x << "," << y;
            ASSERT_EQ(images.Result(x, y).cb, 0) << x << "," << y;
        }
}

// One 16 x 16 frame with one shift has exactly one block, at (3, 4); its
// pixels must be the block's reconstruction, with the DC left alone and every
// plane shrunk through the table.
TEST_F(TessolvePlugin, SingleBlockFollowsTheBlockPipeline) {
    track(kShifts) = 1;
    PaddedFrame images(16, 16, 19);
    images.Load(UniformNoise(16, 16, 6, -300, 300));
    ASSERT_EQ(Run(images), 1);

    std::vector<int32_t> table(kShrinkTableEntries);
    BuildShrinkTableInto({1, 200, 50}, table.data());
    for (int plane = 0; plane < 3; ++plane) {
        Block8x8 b;
        auto sample = [plane](const PixelYC& p) { return plane == 0 ? p.y : (plane == 1 ? p.cb : p.cr); };
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) b.v[8 * r + c] = sample(images.Edit(3 + c, 4 + r));
        Wht8x8(&b);
        for (int i = 1; i < 64; ++i) b.v[i] = table[b.v[i] + kShrinkTableReach];
        Wht8x8(&b);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                ASSERT_EQ(sample(images.Result(3 + c, 4 + r)), AccumulateTerm(0, b.v[8 * r + c], 65537))
                    << "plane " << plane << " at " << 3 + c << "," << 4 + r;
    }
}

TEST_F(TessolvePlugin, FhtOffSelectsTheDctWhateverTheDctBox) {
    auto run = [&](int32_t fht, int32_t dct) {
        check(kUseWht) = fht;
        check(kUseDct) = dct;
        PaddedFrame images(40, 32, 40);
        images.Load(UniformNoise(40, 32, 7, -1500, 1500));
        EXPECT_EQ(Run(images), 1);
        return images.Result();
    };
    const std::vector<PixelYC> dct = run(0, 1);
    EXPECT_EQ(run(0, 0), dct) << "FHT off, DCT off";
    const std::vector<PixelYC> wht = run(1, 0);
    EXPECT_EQ(run(1, 1), wht) << "FHT on, DCT on";
    size_t differing = 0;
    for (size_t i = 0; i < dct.size(); ++i) differing += !(dct[i] == wht[i]);
    EXPECT_GT(differing, dct.size() / 4);
}

// A host thread in a hostile floating-point mode gets the same DCT frame,
// and its own mode back.
TEST_F(TessolvePlugin, DctIgnoresTheCallersFloatingPointMode) {
    check(kUseWht) = 0;
    check(kUseDct) = 1;
    track(kShifts) = 8;
    const std::vector<PixelYC> input = UniformNoise(40, 32, 17, -3000, 3000);
    auto run = [&] {
        PaddedFrame images(input, 40, 32, 40);
        EXPECT_EQ(Run(images), 1);
        return images.Result();
    };
    const std::vector<PixelYC> normal = run();
    for (const yc::testing::SseMode& mode :
         {yc::testing::kSseTowardZeroFlushingDenormals, yc::testing::kSseTowardMinusInfinity}) {
        std::vector<PixelYC> result;
        const unsigned hostile = mode.Apply(_mm_getcsr());
        EXPECT_EQ(yc::testing::RunInSseMode(mode, [&] { result = run(); }), hostile) << mode.name;
        EXPECT_EQ(result, normal) << mode.name;
    }
}

// --- Threads ---------------------------------------------------------------

struct ThreadCase {
    const char* what;
    int32_t shifts, use_wht;
    int32_t width, height;
};

void PrintTo(const ThreadCase& c, std::ostream* os) { *os << c.what; }

class AnyThreadCount : public TessolvePlugin, public ::testing::WithParamInterface<ThreadCase> {};

// However many threads share each shift's rows, the frame must come out as
// one thread makes it. Samples near both limits saturate the sums, so a row
// taken by two threads, or a shift's terms added out of turn, shows in the
// result.
TEST_P(AnyThreadCount, GivesTheFrameOfOneThread) {
    const ThreadCase& c = GetParam();
    track(kShifts) = c.shifts;
    check(kUseWht) = c.use_wht;
    check(kUseDct) = 1 - c.use_wht;
    const std::vector<PixelYC> input = UniformNoise(c.width, c.height, 23, -32768, 32767);
    std::vector<PixelYC> one;
    for (int threads : {1, 2, 3, 5, 8}) {
        host_.set_threads(threads);
        PaddedFrame images(input, c.width, c.height, c.width + 3);
        ASSERT_EQ(Run(images), 1);
        if (threads == 1)
            one = images.Result();
        else
            EXPECT_EQ(images.Result(), one) << threads << " threads";
        EXPECT_TRUE(images.PaddingIntact()) << threads << " threads";
    }
    // Not the source again: the shifts did add their terms.
    EXPECT_NE(one, input);
}

INSTANTIATE_TEST_SUITE_P(Frames, AnyThreadCount,
                         ::testing::Values(ThreadCase{"64 DCT shifts, tall and narrow", 64, 0, 9, 203},
                                           ThreadCase{"64 WHT shifts", 64, 1, 37, 67},
                                           ThreadCase{"4 WHT shifts, wide", 4, 1, 130, 41},
                                           ThreadCase{"16 DCT shifts, two block rows", 16, 0, 50, 24},
                                           ThreadCase{"3 shifts, no block row", 3, 1, 20, 7}));

}  // namespace
}  // namespace tessolve
