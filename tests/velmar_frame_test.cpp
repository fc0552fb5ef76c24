// The smoother's frame driver and workers, called as the host calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <thread>
#include <vector>

#include "frame/plugin_heap.h"
#include "support/fake_host.h"
#include "support/fp_modes.h"
#include "support/padded_frame.h"
#include "support/random_frame.h"
#include "support/velmar_reference.h"
#include "velmar/passes.h"
#include "velmar/plugin.h"

namespace velmar {
namespace {

using yc::testing::FakeHost;
using yc::testing::PaddedFrame;
using yc::testing::Planes;

// Controls in declaration order.
struct Controls {
    int strength = 100, threshold = 100, iterations = 1, radius = 3, blur = 100, use_exp = 1, guided = 0;
    DiffTableSettings settings() const { return {guided, strength, threshold, radius, use_exp, blur}; }
    std::vector<int32_t> tracks() const { return {strength, threshold, iterations, radius, blur}; }
    std::vector<int32_t> checks() const { return {use_exp, guided}; }
};

class VelmarFrame : public ::testing::Test {
protected:
    void TearDown() override {
        pluginkit::FailHeapAllocationAt(0);
        ReleaseTable();
    }
    static void ReleaseTable() {
        FakeHost host({100, 100, 1, 3, 100}, {1, 0});
        OnHostMessage(nullptr, HostMsgExit, 0, 0, nullptr, host.instance());
    }
};

struct FrameCase {
    int w, h, pitch, threads;
    Controls controls;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.w << "x" << c.h << " pitch " << c.pitch << " threads " << c.threads << " radius " << c.controls.radius
        << " iterations " << c.controls.iterations << (c.controls.guided != 0 ? " guided" : " flux")
        << (c.controls.use_exp != 0 ? "" : " rational");
}

class VelmarMatchesModel : public VelmarFrame, public ::testing::WithParamInterface<FrameCase> {};

// Every size (lines shorter than the radius, bands thinner than the radius,
// more threads than rows), mode and radius against the tap-by-tap model.
TEST_P(VelmarMatchesModel, WholeFrame) {
    const FrameCase& c = GetParam();
    const auto input = yc::testing::RandomFrame(c.w, c.h, static_cast<uint32_t>(c.w * 1000 + c.h));
    PaddedFrame frame(input, c.w, c.h, c.pitch);
    FakeHost host(c.controls.tracks(), c.controls.checks(), c.threads);
    ASSERT_EQ(ProcessFrame(host.instance(), frame.info()), 1);

    const auto model = yc::testing::ModelVelmarFrame(Planes::FromPixels(input, c.w, c.h), c.controls.settings(),
                                                     c.controls.iterations);
    EXPECT_EQ(frame.EditPixels(), model.image.ToPixels());
    EXPECT_EQ(frame.ScratchPixels(), model.last_horizontal.ToPixels());
    EXPECT_TRUE(frame.Kept());
    EXPECT_TRUE(frame.PaddingIntact());
}

Controls Flux(int radius, int iterations = 1) {
    Controls c;
    c.radius = radius;
    c.iterations = iterations;
    return c;
}
Controls Guided(int radius, int iterations = 1, int use_exp = 1) {
    Controls c = Flux(radius, iterations);
    c.guided = 1;
    c.use_exp = use_exp;
    c.threshold = 60;
    return c;
}
Controls Rational(int radius) {
    Controls c = Flux(radius);
    c.use_exp = 0;
    c.threshold = 30;
    return c;
}

INSTANTIATE_TEST_SUITE_P(Sizes, VelmarMatchesModel,
                         ::testing::Values(FrameCase{40, 30, 64, 1, Flux(3)}, FrameCase{40, 30, 41, 3, Flux(3)},
                                           FrameCase{17, 13, 17, 8, Flux(5, 2)}, FrameCase{3, 9, 7, 2, Flux(5)},
                                           FrameCase{1, 1, 1, 4, Flux(1)}, FrameCase{1, 12, 3, 5, Flux(4)},
                                           FrameCase{12, 1, 12, 3, Flux(2)}, FrameCase{10, 10, 16, 5, Flux(2, 3)},
                                           FrameCase{33, 21, 40, 7, Rational(4)}, FrameCase{40, 30, 64, 1, Guided(3)},
                                           FrameCase{40, 30, 45, 4, Guided(5, 3)}, FrameCase{2, 3, 2, 2, Guided(2)},
                                           FrameCase{4, 4, 9, 3, Guided(1, 2, 0)}, FrameCase{5, 5, 5, 8, Guided(3)},
                                           FrameCase{3, 40, 5, 6, Guided(4)},
                                           FrameCase{29, 2, 32, 2, Guided(2, 1, 0)}));

TEST_F(VelmarFrame, DefaultsRunOneHorizontalThenOneVerticalFluxPass) {
    Controls controls;
    PaddedFrame frame(yc::testing::RandomFrame(16, 8, 1), 16, 8, 16);
    FakeHost host(controls.tracks(), controls.checks());
    // A second allocation would fail: the defaults take none besides the table.
    pluginkit::FailHeapAllocationAt(2);
    ASSERT_EQ(ProcessFrame(host.instance(), frame.info()), 1);
    ASSERT_EQ(host.calls().size(), 2u);
    EXPECT_EQ(host.calls()[0].worker, &FluxPassH);
    EXPECT_EQ(host.calls()[1].worker, &FluxPassV);
    for (const auto& call : host.calls()) {
        EXPECT_EQ(call.param1, frame.info());
        const auto* params = static_cast<const PassParams*>(call.param2);
        EXPECT_EQ(params, host.calls()[0].param2);
    }
}

TEST_F(VelmarFrame, GuidedModeBuildsTheGuideOnceThenAlternatesGuidedPasses) {
    Controls controls = Guided(3, 10);
    PaddedFrame frame(yc::testing::RandomFrame(16, 8, 2), 16, 8, 16);
    FakeHost host(controls.tracks(), controls.checks());
    ASSERT_EQ(ProcessFrame(host.instance(), frame.info()), 1);
    ASSERT_EQ(host.calls().size(), 22u);
    EXPECT_EQ(host.calls()[0].worker, &GuideBlurH);
    EXPECT_EQ(host.calls()[1].worker, &GuideBlurV);
    // The blur and every pass get one pass record: the guide that GuideBlurV
    // writes is the one the guided passes read.
    EXPECT_NE(host.calls()[0].param2, nullptr);
    for (size_t i = 0; i < 22; ++i) {
        if (i >= 2) {
            EXPECT_EQ(host.calls()[i].worker, i % 2 == 0 ? &GuidedPassH : &GuidedPassV) << i;
        }
        EXPECT_EQ(host.calls()[i].param2, host.calls()[0].param2) << i;
    }
}

TEST_F(VelmarFrame, FailedGuideAllocationLeavesTheFrameButKeepsTheTable) {
    const auto input = yc::testing::RandomFrame(20, 10, 4);
    PaddedFrame frame(input, 20, 10, 20);
    Controls controls = Guided(2);
    FakeHost host(controls.tracks(), controls.checks());
    pluginkit::FailHeapAllocationAt(2);  // the table succeeds, the guide fails
    EXPECT_EQ(ProcessFrame(host.instance(), frame.info()), 0);
    EXPECT_EQ(frame.EditPixels(), input);
    EXPECT_TRUE(host.calls().empty());
    EXPECT_NE(HostState().table.entries, nullptr);
    EXPECT_EQ(ProcessFrame(host.instance(), frame.info()), 1);
}

std::vector<int32_t> TableFor(const Controls& c) {
    std::vector<int32_t> diff(kDiffTableEntries), kernel(kSpatialKernelSize);
    BuildDiffTablesInto(c.settings(), diff.data(), kernel.data());
    return diff;
}

std::vector<int32_t> CurrentTable() {
    return HostState().table.entries == nullptr
               ? std::vector<int32_t>()
               : std::vector<int32_t>(HostState().table.entries, HostState().table.entries + kDiffTableEntries);
}

struct TakeCase {
    int32_t height;
    int threads;
    int32_t min_rows;
};

// Threads taking rows at the same time, as the workers of one pass do:
// every row goes to exactly one of them, every band they get holds rows,
// at least `min_rows` of them unless fewer were left, and once the rows are
// gone every further call comes back empty.
TEST(VelmarRows, EveryRowIsTakenByExactlyOneThread) {
    const TakeCase cases[] = {{1, 1, 4},    {1, 8, 4},     {2, 3, 1},    {7, 2, 4},     {10, 5, 8},   {17, 16, 24},
                              {1080, 1, 4}, {1080, 3, 16}, {1080, 8, 4}, {1080, 8, 24}, {2161, 7, 1}, {4320, 16, 8}};
    for (const TakeCase& c : cases) {
        std::atomic<int32_t> next{0};
        std::vector<std::vector<RowBand>> taken(static_cast<size_t>(c.threads));
        std::vector<std::thread> threads;
        for (int t = 0; t < c.threads; ++t)
            threads.emplace_back([&, t] {
                for (RowBand band; (band = TakeRows(&next, c.height, c.threads, c.min_rows)).begin < band.end;)
                    taken[static_cast<size_t>(t)].push_back(band);
                // Exhausted: later calls take nothing.
                const RowBand after = TakeRows(&next, c.height, c.threads, c.min_rows);
                EXPECT_EQ(after.begin, after.end);
            });
        for (auto& thread : threads) thread.join();

        std::vector<int> owners(static_cast<size_t>(c.height), 0);
        for (const auto& bands : taken)
            for (const RowBand& band : bands) {
                ASSERT_GE(band.begin, 0);
                ASSERT_LE(band.end, c.height);
                EXPECT_GE(band.end - band.begin, std::min(c.min_rows, c.height - band.begin))
                    << c.height << " rows, " << c.threads << " threads";
                for (int32_t y = band.begin; y < band.end; ++y) ++owners[static_cast<size_t>(y)];
            }
        EXPECT_EQ(owners, std::vector<int>(static_cast<size_t>(c.height), 1))
            << c.height << " rows, " << c.threads << " threads, at least " << c.min_rows;
    }
}

// One thread alone gets the rows top to bottom in shrinking bands: half of
// what is left over twice the thread count, down to the minimum.
TEST(VelmarRows, BandsShrinkAsThePassGoesOn) {
    std::atomic<int32_t> next{0};
    std::vector<int32_t> sizes;
    for (RowBand band; (band = TakeRows(&next, 100, 2, 8)).begin < band.end;) sizes.push_back(band.end - band.begin);
    // 100 / 4 = 25, 75 / 4 = 18, 57 / 4 = 14, 43 / 4 = 10, then 8s and the 1 left.
    EXPECT_EQ(sizes, (std::vector<int32_t>{25, 18, 14, 10, 8, 8, 8, 8, 1}));
}

// The frame comes out the same with any number of threads, whichever of them
// takes which rows.
TEST_F(VelmarFrame, AnyThreadCountGivesTheSameFrame) {
    for (const Controls& controls : {Flux(3), Flux(5, 2), Guided(2, 2), Guided(5)}) {
        const auto input = yc::testing::RandomFrame(37, 67, 11);
        std::vector<PixelYC> first;
        for (int threads = 1; threads <= 8; ++threads) {
            PaddedFrame frame(input, 37, 67, 40);
            FakeHost host(controls.tracks(), controls.checks(), threads);
            ASSERT_EQ(ProcessFrame(host.instance(), frame.info()), 1);
            if (threads == 1)
                first = frame.EditPixels();
            else
                EXPECT_EQ(frame.EditPixels(), first) << threads << " threads, radius " << controls.radius;
        }
    }
}

// A host thread running with flush-to-zero and rounding toward zero builds
// the same table and kernel, and gets its own mode back.
TEST_F(VelmarFrame, TablesIgnoreTheCallersFloatingPointMode) {
    Controls controls;
    controls.use_exp = 1;
    controls.guided = 1;
    controls.threshold = 37;
    controls.blur = 3;
    PaddedFrame frame(yc::testing::RandomFrame(8, 8, 9), 8, 8, 8);
    FakeHost host(controls.tracks(), controls.checks());
    const yc::testing::SseMode& mode = yc::testing::kSseTowardZeroFlushingDenormals;
    const unsigned hostile = mode.Apply(_mm_getcsr());
    const unsigned after = yc::testing::RunInSseMode(mode, [&] { ProcessFrame(host.instance(), frame.info()); });
    EXPECT_EQ(after, hostile) << mode.name;
    EXPECT_EQ(CurrentTable(), TableFor(controls));
    std::vector<int32_t> kernel(HostState().spatial_kernel, HostState().spatial_kernel + 7);
    std::vector<int32_t> diff(kDiffTableEntries), expected(kSpatialKernelSize);
    BuildDiffTablesInto(controls.settings(), diff.data(), expected.data());
    expected.resize(7);
    EXPECT_EQ(kernel, expected);
}

}  // namespace
}  // namespace velmar
