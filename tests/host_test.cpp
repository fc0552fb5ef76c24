// Our host layer: loading, controls, messages, the thread pool, and frames
// through the built plug-in exactly as ycfilter runs them.
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "frame/plugin_heap.h"
#include "host/filter_host.h"
#include "host/plugin_library.h"
#include "host/shift_jis.h"
#include "host/thread_pool.h"
#include "support/random_frame.h"
#include "support/velmar_reference.h"
#include "velmar/plugin.h"

namespace yc {
namespace {

std::vector<PixelYC> FilterFrame(FilterHost& host, const std::vector<PixelYC>& input, int w, int h, int pitch,
                         PixelYC padding = PixelYC{0x3a3a, -0x3a3b, 0x0101}) {
    YcImage image(w, h, pitch);
    image.FillPadding(padding);
    image.LoadPacked(input.data());
    host.ProcessFrame(image);
    std::vector<PixelYC> out(input.size());
    image.StorePacked(out.data());
    for (int y = 0; y < h; ++y)
        for (int x = w; x < pitch; ++x) {
            EXPECT_TRUE(image.row(y)[x] == padding) << "edit padding touched at " << x << "," << y;
            EXPECT_TRUE(host.scratch().row(y)[x] == PixelYC{}) << "scratch padding touched at " << x << "," << y;
        }
    return out;
}

TEST(PluginLibrary, LoadsTheBuiltSmootherAndDecodesItsLabels) {
    PluginLibrary library(VELMAR_PLUGIN_PATH);
    FilterHost host(*library.descriptor(), 1);
    EXPECT_EQ(host.name(), "Ostrel");
    std::vector<std::string> labels;
    for (const ControlInfo& c : host.controls()) labels.push_back(c.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"強さ", "閾値", "回数", "範囲", "ぼかし強さ", "useExp", "修正PMD"}));
    EXPECT_EQ(host.track(velmar::kRadius), 3);
    EXPECT_EQ(host.check(velmar::kUseExp), 1);
}

TEST(PluginLibrary, RefusesMissingFilesAndLibrariesWithoutTheExport) {
    try {
        PluginLibrary missing("/nonexistent/velmar.so");
        FAIL() << "loaded a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/velmar.so"), std::string::npos) << e.what();
    }
    try {
        PluginLibrary other(NOT_A_PLUGIN_PATH);
        FAIL() << "accepted a library without GetFilterTable";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("not a filter plug-in"), std::string::npos) << e.what();
    }
}

TEST(ShiftJis, DecodesLabelsAndRejectsBrokenBytes) {
    EXPECT_EQ(ShiftJisToUtf8("\x94\xcd\x88\xcd"), "範囲");
    EXPECT_EQ(ShiftJisToUtf8("useExp"), "useExp");
    EXPECT_THROW(ShiftJisToUtf8("\x82"), std::runtime_error);
}

TEST(FilterHost, RefusesValuesOutsideTheDeclaredRangeWithoutPassingThemOn) {
    FilterHost host(*velmar::GetFilterTable(), 1);
    struct Case {
        bool track;
        int index;
        int32_t value;
    };
    for (const Case& c : {Case{true, velmar::kRadius, 6}, Case{true, velmar::kRadius, 0},
                          Case{true, velmar::kThreshold, 241}, Case{true, velmar::kStrength, -1},
                          Case{true, 5, 1}, Case{true, -1, 1}, Case{false, velmar::kGuided, 2},
                          Case{false, velmar::kUseExp, -1}, Case{false, 2, 1}}) {
        EXPECT_THROW(c.track ? host.SetTrack(c.index, c.value) : host.SetCheck(c.index, c.value), HostError)
            << c.index << "=" << c.value;
    }
    EXPECT_EQ(host.track(velmar::kRadius), 3);
    EXPECT_EQ(host.track(velmar::kThreshold), 100);
    EXPECT_EQ(host.check(velmar::kGuided), 0);
    try {
        host.SetTrack(velmar::kRadius, 9);
    } catch (const HostError& e) {
        EXPECT_STREQ(e.what(), "value 9 for \"範囲\" is outside its range 1..5");
    }
}

TEST(FilterHost, KeepsARadioGroupExclusive) {
    static const char* const labels[] = {"A", "B"};
    static const int32_t defaults[] = {1, 0};
    FilterDescriptor radio{};
    radio.flag = kFlagRadioChecks;
    radio.name = "Radio";
    radio.check_count = 2;
    radio.check_labels = labels;
    radio.check_defaults = defaults;
    FilterHost host(radio, 1);
    host.SetCheck(0, 0);
    EXPECT_EQ(host.check(0), 0);
    EXPECT_EQ(host.check(1), 1);
    host.SetCheck(0, 1);
    EXPECT_EQ(host.check(0), 1);
    EXPECT_EQ(host.check(1), 0);
    host.SetCheck(1, 1);
    EXPECT_EQ(host.check(0), 0);
    EXPECT_EQ(host.check(1), 1);
}

TEST(FilterHost, TurnsAFailedFrameIntoAClearErrorAndLeavesTheImage) {
    FilterHost host(*velmar::GetFilterTable(), 2);
    host.SendExit();  // no table left over from other tests
    const auto input = testing::RandomFrame(12, 9, 7);
    YcImage image(12, 9, 16);
    image.LoadPacked(input.data());
    pluginkit::FailHeapAllocationAt(1);
    try {
        host.ProcessFrame(image);
        FAIL() << "a failed frame was reported as success";
    } catch (const HostError& e) {
        EXPECT_STREQ(e.what(), "Ostrel could not filter a 12x9 frame (the plug-in is out of memory)");
    }
    std::vector<PixelYC> out(input.size());
    image.StorePacked(out.data());
    EXPECT_EQ(out, input);
    host.ProcessFrame(image);  // the next frame recovers
    image.StorePacked(out.data());
    EXPECT_NE(out, input);
}

TEST(ThreadPool, RunsTheWorkerOnceOnEveryThreadAndWaitsForAll) {
    for (int n : {1, 2, 3, 8}) {
        ThreadPool pool(n);
        for (int round = 0; round < 200; ++round) {
            struct Record {
                std::mutex mutex;
                std::multiset<int> indices;
                std::set<std::thread::id> threads;
                std::atomic<int> finished{0};
                int count = -1;
            } record;
            pool.Run(
                [](int index, int count, void* param1, void* param2) {
                    auto& r = *static_cast<Record*>(param1);
                    std::this_thread::yield();
                    std::lock_guard lock(r.mutex);
                    r.indices.insert(index);
                    r.threads.insert(std::this_thread::get_id());
                    r.count = count;
                    EXPECT_EQ(param2, &r.count);
                    r.finished.fetch_add(1);
                },
                &record, &record.count);
            ASSERT_EQ(record.finished.load(), n);
            ASSERT_EQ(record.count, n);
            ASSERT_EQ(record.threads.size(), static_cast<size_t>(n));
            std::multiset<int> expected;
            for (int i = 0; i < n; ++i) expected.insert(i);
            ASSERT_EQ(record.indices, expected);
        }
    }
}

struct Geometry {
    int w, h;
};

void PrintTo(const Geometry& g, std::ostream* os) { *os << g.w << "x" << g.h; }

class BuiltPluginFrames : public ::testing::TestWithParam<Geometry> {};

// Thread count and row pitch never change a result.
TEST_P(BuiltPluginFrames, IdenticalForEveryThreadCountAndPitch) {
    const auto [w, h] = GetParam();
    PluginLibrary library(VELMAR_PLUGIN_PATH);
    const auto input = testing::RandomFrame(w, h, 11);
    for (bool guided : {false, true}) {
        std::vector<PixelYC> first;
        for (int threads : {1, 2, 3, 8})
            for (int pitch : {w, w + 1, (w + 31) / 32 * 32 + 32}) {
                FilterHost host(*library.descriptor(), threads);
                host.SetTrack(velmar::kIterations, 2);
                host.SetCheck(velmar::kGuided, guided ? 1 : 0);
                const auto out = FilterFrame(host, input, w, h, pitch);
                if (first.empty()) {
                    first = out;
                    const auto model = testing::ModelVelmarFrame(testing::Planes::FromPixels(input, w, h),
                                                                 velmar::DiffTableSettings{guided, 100, 100, 3, 1, 100}, 2);
                    EXPECT_EQ(out, model.image.ToPixels());
                } else {
                    EXPECT_EQ(out, first) << threads << " threads, pitch " << pitch;
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BuiltPluginFrames,
                         ::testing::Values(Geometry{64, 48}, Geometry{33, 7}, Geometry{5, 3}, Geometry{1, 19}));

// Frame after frame, a control change in between takes effect on the next frame.
TEST(FilterHost, ControlChangesBetweenFramesTakeEffect) {
    PluginLibrary library(VELMAR_PLUGIN_PATH);
    FilterHost host(*library.descriptor(), 3);
    const auto input = testing::RandomFrame(24, 16, 13);
    auto model = [&](int strength, int radius) {
        return testing::ModelVelmarFrame(testing::Planes::FromPixels(input, 24, 16),
                                         velmar::DiffTableSettings{0, strength, 100, radius, 1, 100}, 1)
            .image.ToPixels();
    };
    EXPECT_EQ(FilterFrame(host, input, 24, 16, 32), model(100, 3));
    host.SetTrack(velmar::kRadius, 5);
    host.SetTrack(velmar::kStrength, 40);
    EXPECT_EQ(FilterFrame(host, input, 24, 16, 32), model(40, 5));
    host.SetActive(false);
    host.SetActive(true);
    host.SetTrack(velmar::kRadius, 2);
    EXPECT_EQ(FilterFrame(host, input, 24, 16, 24), model(40, 2));
}

}  // namespace
}  // namespace yc

namespace yc {
namespace {

TEST(BuiltTessolve, DescribesItselfAndKeepsItsRadioPairOpposite) {
    PluginLibrary library(TESSOLVE_PLUGIN_PATH);
    FilterHost host(*library.descriptor(), 2);
    EXPECT_EQ(host.name(), "Quadrix");
    std::vector<std::string> labels;
    for (const ControlInfo& c : host.controls()) labels.push_back(c.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"n_shift", "threshold", "strength", "mode", "FHT", "DCT"}));
    host.SetCheck(0, 0);
    EXPECT_EQ(host.check(1), 1);
    host.SetCheck(0, 1);
    EXPECT_EQ(host.check(1), 0);
    EXPECT_THROW(host.SetTrack(0, 65), HostError);
}

// The denoiser hands its result back in the other image; thread count and
// pitch never change it.
TEST(BuiltTessolve, IdenticalForEveryThreadCountAndPitch) {
    PluginLibrary library(TESSOLVE_PLUGIN_PATH);
    for (const auto& [w, h] : {std::pair{64, 48}, std::pair{45, 40}, std::pair{7, 30}})
        for (int fht : {1, 0}) {
            const auto input = testing::RandomFrame(w, h, 17, 1500);
            std::vector<PixelYC> first;
            for (int threads : {1, 2, 3, 8})
                for (int pitch : {w, w + 1, (w + 31) / 32 * 32 + 32}) {
                    FilterHost host(*library.descriptor(), threads);
                    host.SetTrack(0, 16);
                    host.SetCheck(0, fht);
                    YcImage image(w, h, pitch);
                    image.FillPadding(PixelYC{0x2b2b, 0x2b2b, 0x2b2b});
                    image.LoadPacked(input.data());
                    host.ProcessFrame(image);
                    std::vector<PixelYC> out(input.size());
                    image.StorePacked(out.data());
                    if (first.empty()) {
                        first = out;
                        EXPECT_NE(out, input);
                    } else {
                        EXPECT_EQ(out, first) << w << "x" << h << " fht " << fht << ", " << threads
                                              << " threads, pitch " << pitch;
                    }
                }
        }
}

}  // namespace
}  // namespace yc
