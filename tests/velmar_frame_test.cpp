// The smoother's frame driver and workers, called as the host calls them.
#include <gtest/gtest.h>

#include <ostream>

#include <vector>

#include "frame/plugin_heap.h"
#include "support/fake_host.h"
#include "support/random_frame.h"
#include "support/velmar_reference.h"
#include "velmar/passes.h"
#include "velmar/plugin.h"

namespace velmar {
namespace {

using yc::testing::FakeHost;
using yc::testing::Planes;

const PixelYC kPadding = {0x7123, -0x5edc, 0x1111};

// A frame as the host lays it out: edit and scratch images with padding.
struct HostFrame {
    int w, h, pitch;
    std::vector<PixelYC> edit, scratch;
    FrameInfo info{};

    HostFrame(const std::vector<PixelYC>& packed, int width, int height, int row_pitch)
        : w(width), h(height), pitch(row_pitch),
          edit(static_cast<size_t>(row_pitch * height), kPadding), scratch(edit) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) edit[static_cast<size_t>(y * pitch + x)] = packed[static_cast<size_t>(y * w + x)];
        info = FrameInfo{0, edit.data(), scratch.data(), w, h, pitch};
    }
    std::vector<PixelYC> Packed(const std::vector<PixelYC>& image) const {
        std::vector<PixelYC> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.push_back(image[static_cast<size_t>(y * pitch + x)]);
        return out;
    }
    bool PaddingIntact() const {
        for (const auto* image : {&edit, &scratch})
            for (int y = 0; y < h; ++y)
                for (int x = w; x < pitch; ++x)
                    if (!((*image)[static_cast<size_t>(y * pitch + x)] == kPadding)) return false;
        return true;
    }
};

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
    HostFrame frame(input, c.w, c.h, c.pitch);
    FakeHost host(c.controls.tracks(), c.controls.checks(), c.threads);
    ASSERT_EQ(ProcessFrame(host.instance(), &frame.info), 1);

    const auto model = yc::testing::ModelVelmarFrame(Planes::FromPixels(input, c.w, c.h), c.controls.settings(),
                                                     c.controls.iterations);
    EXPECT_EQ(frame.Packed(frame.edit), model.image.ToPixels());
    EXPECT_EQ(frame.Packed(frame.scratch), model.last_horizontal.ToPixels());
    EXPECT_EQ(frame.info.edit, frame.edit.data());
    EXPECT_EQ(frame.info.scratch, frame.scratch.data());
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

INSTANTIATE_TEST_SUITE_P(
    Sizes, VelmarMatchesModel,
    ::testing::Values(FrameCase{40, 30, 64, 1, Flux(3)}, FrameCase{40, 30, 41, 3, Flux(3)},
                      FrameCase{17, 13, 17, 8, Flux(5, 2)}, FrameCase{3, 9, 7, 2, Flux(5)},
                      FrameCase{1, 1, 1, 4, Flux(1)}, FrameCase{1, 12, 3, 5, Flux(4)},
                      FrameCase{12, 1, 12, 3, Flux(2)}, FrameCase{10, 10, 16, 5, Flux(2, 3)},
                      FrameCase{33, 21, 40, 7, Rational(4)}, FrameCase{40, 30, 64, 1, Guided(3)},
                      FrameCase{40, 30, 45, 4, Guided(5, 3)}, FrameCase{2, 3, 2, 2, Guided(2)},
                      FrameCase{4, 4, 9, 3, Guided(1, 2, 0)}, FrameCase{5, 5, 5, 8, Guided(3)},
                      FrameCase{3, 40, 5, 6, Guided(4)}, FrameCase{29, 2, 32, 2, Guided(2, 1, 0)}));

TEST_F(VelmarFrame, DefaultsRunOneHorizontalThenOneVerticalFluxPass) {
    Controls controls;
    HostFrame frame(yc::testing::RandomFrame(16, 8, 1), 16, 8, 16);
    FakeHost host(controls.tracks(), controls.checks());
    // A second allocation would fail: the defaults take none besides the table.
    pluginkit::FailHeapAllocationAt(2);
    ASSERT_EQ(ProcessFrame(host.instance(), &frame.info), 1);
    ASSERT_EQ(host.calls().size(), 2u);
    EXPECT_EQ(host.calls()[0].worker, &FluxPassH);
    EXPECT_EQ(host.calls()[1].worker, &FluxPassV);
    for (const auto& call : host.calls()) {
        EXPECT_EQ(call.param1, &frame.info);
        const auto* params = static_cast<const PassParams*>(call.param2);
        EXPECT_EQ(params, host.calls()[0].param2);
    }
}

TEST_F(VelmarFrame, GuidedModeBuildsTheGuideOnceThenAlternatesGuidedPasses) {
    Controls controls = Guided(3, 10);
    HostFrame frame(yc::testing::RandomFrame(16, 8, 2), 16, 8, 16);
    FakeHost host(controls.tracks(), controls.checks());
    ASSERT_EQ(ProcessFrame(host.instance(), &frame.info), 1);
    ASSERT_EQ(host.calls().size(), 22u);
    EXPECT_EQ(host.calls()[0].worker, &GuideBlurH);
    EXPECT_EQ(host.calls()[0].param2, nullptr);
    EXPECT_EQ(host.calls()[1].worker, &GuideBlurV);
    for (size_t i = 2; i < 22; ++i) {
        EXPECT_EQ(host.calls()[i].worker, i % 2 == 0 ? &GuidedPassH : &GuidedPassV) << i;
        // Every pass sees the guide that GuideBlurV wrote.
        EXPECT_EQ(static_cast<const PassParams*>(host.calls()[i].param2)->guide, host.calls()[1].param2);
    }
}

TEST_F(VelmarFrame, FailedTableAllocationLeavesTheFrameAndReportsFailureUntilMemoryReturns) {
    const auto input = yc::testing::RandomFrame(20, 10, 3);
    HostFrame frame(input, 20, 10, 24);
    Controls controls;
    FakeHost host(controls.tracks(), controls.checks());
    pluginkit::FailHeapAllocationAt(1);
    EXPECT_EQ(ProcessFrame(host.instance(), &frame.info), 0);
    EXPECT_EQ(frame.Packed(frame.edit), input);
    EXPECT_TRUE(host.calls().empty());
    EXPECT_EQ(HostState().table.entries, nullptr);

    EXPECT_EQ(ProcessFrame(host.instance(), &frame.info), 1);
    EXPECT_NE(HostState().table.entries, nullptr);
    EXPECT_NE(frame.Packed(frame.edit), input);
}

TEST_F(VelmarFrame, FailedGuideAllocationLeavesTheFrameButKeepsTheTable) {
    const auto input = yc::testing::RandomFrame(20, 10, 4);
    HostFrame frame(input, 20, 10, 20);
    Controls controls = Guided(2);
    FakeHost host(controls.tracks(), controls.checks());
    pluginkit::FailHeapAllocationAt(2);  // the table succeeds, the guide fails
    EXPECT_EQ(ProcessFrame(host.instance(), &frame.info), 0);
    EXPECT_EQ(frame.Packed(frame.edit), input);
    EXPECT_TRUE(host.calls().empty());
    EXPECT_NE(HostState().table.entries, nullptr);
    EXPECT_EQ(ProcessFrame(host.instance(), &frame.info), 1);
}

std::vector<int32_t> TableFor(const Controls& c) {
    std::vector<int32_t> diff(kDiffTableEntries), kernel(kSpatialKernelSize);
    BuildDiffTablesInto(c.settings(), diff.data(), kernel.data());
    return diff;
}

std::vector<int32_t> CurrentTable() {
    return HostState().table.entries == nullptr ? std::vector<int32_t>()
                                         : std::vector<int32_t>(HostState().table.entries, HostState().table.entries + kDiffTableEntries);
}

// The lifecycle: built on the first frame from the controls current then,
// rebuilt at once on a change, released on switch-off and exit only.
TEST_F(VelmarFrame, TableLifecycle) {
    Controls controls;
    HostFrame frame(yc::testing::RandomFrame(8, 8, 5), 8, 8, 8);
    FakeHost host(controls.tracks(), controls.checks());

    host.track(kThreshold) = 50;  // a change before any frame builds nothing
    EXPECT_EQ(OnSettingsChanged(host.instance(), nullptr), 1);
    EXPECT_EQ(HostState().table.entries, nullptr);

    ProcessFrame(host.instance(), &frame.info);
    controls.threshold = 50;
    EXPECT_EQ(CurrentTable(), TableFor(controls));

    host.check(kUseExp) = 0;  // a change while the table exists rebuilds it in place
    const int32_t* before = HostState().table.entries;
    EXPECT_EQ(OnSettingsChanged(host.instance(), nullptr), 1);
    controls.use_exp = 0;
    EXPECT_EQ(HostState().table.entries, before);
    EXPECT_EQ(CurrentTable(), TableFor(controls));

    host.set_active(true);  // switched on: nothing happens
    EXPECT_EQ(OnHostMessage(nullptr, HostMsgActiveChanged, 0, 0, nullptr, host.instance()), 0);
    EXPECT_EQ(CurrentTable(), TableFor(controls));
    EXPECT_EQ(OnHostMessage(nullptr, 0x200, 0, 0, nullptr, host.instance()), 0);
    EXPECT_NE(HostState().table.entries, nullptr);

    host.set_active(false);  // switched off: released
    EXPECT_EQ(OnHostMessage(nullptr, HostMsgActiveChanged, 0, 0, nullptr, host.instance()), 0);
    EXPECT_EQ(HostState().table.entries, nullptr);
    EXPECT_EQ(OnHostMessage(nullptr, HostMsgActiveChanged, 0, 0, nullptr, host.instance()), 0);

    host.set_active(true);  // switched on again: built by the next frame only
    OnHostMessage(nullptr, HostMsgActiveChanged, 0, 0, nullptr, host.instance());
    EXPECT_EQ(HostState().table.entries, nullptr);
    ProcessFrame(host.instance(), &frame.info);
    EXPECT_EQ(CurrentTable(), TableFor(controls));

    EXPECT_EQ(OnHostMessage(nullptr, HostMsgExit, 0, 0, nullptr, host.instance()), 0);
    EXPECT_EQ(HostState().table.entries, nullptr);
    EXPECT_EQ(OnHostMessage(nullptr, HostMsgExit, 0, 0, nullptr, host.instance()), 0);
}

TEST(VelmarBands, CoverEveryRowOnceAndLeaveSurplusThreadsEmpty) {
    for (int h : {1, 2, 7, 10, 1080})
        for (int n : {1, 2, 3, 5, 8, 16}) {
            int next = 0;
            for (int i = 0; i < n; ++i) {
                const RowBand band = ThreadBand(h, i, n);
                EXPECT_EQ(band.begin, next);
                EXPECT_GE(band.end, band.begin);
                next = band.end;
            }
            EXPECT_EQ(next, h);
        }
    EXPECT_EQ(ThreadBand(10, 2, 5).begin, 4);
    EXPECT_EQ(ThreadBand(10, 2, 5).end, 6);
}

TEST(VelmarDescriptor, DeclaresTheHostsControls) {
    const FilterDescriptor& d = *GetFilterTable();
    EXPECT_EQ(d.flag, 0x40000u);
    EXPECT_STREQ(d.name, "Ostrel");
    EXPECT_STREQ(d.information, "Ostrel");
    EXPECT_NE(static_cast<const void*>(d.name), static_cast<const void*>(d.information));
    ASSERT_EQ(d.track_count, 5);
    ASSERT_EQ(d.check_count, 2);
    const int32_t defaults[] = {100, 100, 1, 3, 100}, minima[] = {0, 1, 1, 1, 1}, maxima[] = {100, 240, 10, 5, 100};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d.track_defaults[i], defaults[i]);
        EXPECT_EQ(d.track_minima[i], minima[i]);
        EXPECT_EQ(d.track_maxima[i], maxima[i]);
    }
    EXPECT_STREQ(d.track_labels[0], "\x8b\xad\x82\xb3");
    EXPECT_STREQ(d.check_labels[0], "useExp");
    EXPECT_STREQ(d.check_labels[1], "\x8f\x43\x90\xb3PMD");
    EXPECT_EQ(d.check_defaults[0], 1);
    EXPECT_EQ(d.check_defaults[1], 0);
    EXPECT_EQ(d.process_frame, &ProcessFrame);
    EXPECT_EQ(d.on_settings_changed, &OnSettingsChanged);
    EXPECT_EQ(d.on_host_message, &OnHostMessage);
    for (void* word : d.reserved_22_34) EXPECT_EQ(word, nullptr);
}

}  // namespace
}  // namespace velmar

#include <xmmintrin.h>

namespace velmar {
namespace {

// A host thread running with flush-to-zero and rounding toward zero builds
// the same table, and gets its own mode back.
TEST_F(VelmarFrame, TablesIgnoreTheCallersFloatingPointMode) {
    Controls controls;
    controls.use_exp = 1;
    controls.guided = 1;
    controls.threshold = 37;
    controls.blur = 3;
    HostFrame frame(yc::testing::RandomFrame(8, 8, 9), 8, 8, 8);
    FakeHost host(controls.tracks(), controls.checks());
    const unsigned int hostile = (_mm_getcsr() & ~0x6000u) | 0x6000u | 0x8040u;  // toward zero, FTZ, DAZ
    const unsigned int before = _mm_getcsr();
    _mm_setcsr(hostile);
    ProcessFrame(host.instance(), &frame.info);
    const unsigned int after = _mm_getcsr();
    _mm_setcsr(before);
    EXPECT_EQ(after, hostile);
    EXPECT_EQ(CurrentTable(), TableFor(controls));
    std::vector<int32_t> kernel(HostState().spatial_kernel, HostState().spatial_kernel + 7);
    std::vector<int32_t> diff(kDiffTableEntries), expected(kSpatialKernelSize);
    BuildDiffTablesInto(controls.settings(), diff.data(), expected.data());
    expected.resize(7);
    EXPECT_EQ(kernel, expected);
}

}  // namespace
}  // namespace velmar
