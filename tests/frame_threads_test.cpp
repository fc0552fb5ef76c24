// The instances that filter pictures side by side start with the settings
// the command line gave the first one, whatever they are.
#include <gtest/gtest.h>

#include <string>

#include "tools/pipeline/frame_threads.h"

namespace yc {
namespace {

struct ControlValue {
    bool track;
    int index;
    int32_t value;
};

struct CopyCase {
    const char* filter;  // a built-in name, or a plug-in library's path
    std::vector<ControlValue> values;
};

class FrameThreadControls : public ::testing::TestWithParam<CopyCase> {};

TEST_P(FrameThreadControls, EveryFrameThreadStartsWithTheFirstOnesValues) {
    const CopyCase& c = GetParam();
    const LoadedFilter loaded = OpenFilter(c.filter, {}, 4);
    FilterHost& primary = *loaded.host;
    for (const ControlValue& v : c.values) {
        if (v.track)
            primary.SetTrack(v.index, v.value);
        else
            primary.SetCheck(v.index, v.value);
    }
    FrameThreads frame_threads(
        primary, [&](int threads) { return OpenFilter(c.filter, {}, threads, PluginLibrary::LoadAs::PrivateCopy); }, 3,
        4);
    ASSERT_EQ(frame_threads.count(), 3);
    EXPECT_EQ(&frame_threads.host(0), &primary);
    for (int frame_thread = 1; frame_thread < frame_threads.count(); ++frame_thread) {
        const FilterHost& host = frame_threads.host(frame_thread);
        EXPECT_NE(&host, &primary);
        for (const ControlInfo& control : primary.controls()) {
            if (control.kind == ControlInfo::Kind::Track)
                EXPECT_EQ(host.track(control.index), primary.track(control.index)) << control.label;
            else
                EXPECT_EQ(host.check(control.index), primary.check(control.index)) << control.label;
        }
    }
    // A later change reaches every frame thread too.
    primary.SetTrack(0, primary.controls()[0].minimum);
    frame_threads.CopyControlsFromPrimary();
    for (int frame_thread = 1; frame_thread < frame_threads.count(); ++frame_thread)
        EXPECT_EQ(frame_threads.host(frame_thread).track(0), primary.controls()[0].minimum);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameThreadControls,
    ::testing::Values(CopyCase{VELMAR_PLUGIN_PATH, {}},
                      CopyCase{VELMAR_PLUGIN_PATH,
                               {{true, 0, 3}, {true, 1, 77}, {true, 3, 5}, {false, 0, 0}, {false, 1, 1}}},
                      CopyCase{"velmar", {{true, 0, 3}, {true, 1, 77}, {true, 3, 5}, {false, 0, 0}, {false, 1, 1}}},
                      // The radio pair, both ways: the copy must not fall back to the default box.
                      CopyCase{TESSOLVE_PLUGIN_PATH, {{false, 0, 0}}},
                      CopyCase{TESSOLVE_PLUGIN_PATH, {{false, 1, 0}, {true, 0, 64}, {true, 1, 900}}},
                      CopyCase{"tessolve", {{false, 0, 0}}},
                      CopyCase{DROVANE_PLUGIN_PATH, {{true, 0, 345}, {true, 1, 7}, {true, 2, 44}, {false, 0, 0}}},
                      CopyCase{"drovane", {{true, 0, 0}, {true, 2, 60}, {false, 0, 0}}}),
    [](const auto& param_info) { return "case" + std::to_string(param_info.index); });

TEST(FrameThreadControls, AMissingPluginIsRefusedByName) {
    const LoadedFilter loaded = OpenFilter("velmar", {}, 1);
    try {
        FrameThreads frame_threads(
            *loaded.host,
            [](int threads) {
                return OpenFilter("/nonexistent/velmar.so", {}, threads, PluginLibrary::LoadAs::PrivateCopy);
            },
            2, 2);
        FAIL() << "made a frame_thread from a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/velmar.so"), std::string::npos) << e.what();
    }
}

// The frame threads chosen on the way: all of them only where the filter,
// alone on eight threads, is clearly the slowest stage and left some of them
// idle; each other stage's time is shared by the pictures it works on at once.
struct ChoiceCase {
    const char* name;
    int64_t read_ms, to_host_ms, filter_ms, from_host_ms, write_ms;
    int to_host_lanes, from_host_lanes;
    int most;
    int64_t frames;
    double busy_threads;  // processor time over wall time
    int expected;
};

TEST(FrameThreadChoice, AllOnlyWhereTheFilterIsClearlyTheSlowestStage) {
    const ChoiceCase cases[] = {
        {"filter far the slowest", 5, 20, 90, 15, 10, 2, 2, 2, 6, 5.0, 2},
        {"filter far the slowest, three at most", 5, 20, 90, 15, 10, 2, 2, 3, 6, 5.0, 3},
        {"filter far the slowest, every thread busy", 5, 20, 90, 15, 10, 2, 2, 2, 6, 7.5, 1},
        {"filter far the slowest, just under the busy share", 5, 20, 90, 15, 10, 2, 2, 2, 6, 6.3, 2},
        {"filter slowest but not by the margin", 5, 20, 60, 15, 45, 2, 2, 2, 6, 5.0, 1},
        {"the encoder slowest", 5, 20, 30, 15, 60, 2, 2, 2, 6, 5.0, 1},
        {"a conversion slowest on one lane", 5, 70, 90, 15, 10, 1, 1, 2, 6, 5.0, 1},
        {"the same conversion over two lanes", 5, 70, 90, 15, 10, 2, 1, 2, 6, 5.0, 2},
        {"the encoder's conversion over two lanes", 5, 10, 90, 70, 10, 1, 2, 2, 6, 5.0, 2},
        {"one instance only", 5, 20, 90, 15, 10, 2, 2, 1, 6, 5.0, 1},
        {"no pictures measured", 0, 0, 0, 0, 0, 2, 2, 2, 0, 5.0, 1},
    };
    for (const ChoiceCase& c : cases) {
        StageTimes alone;
        constexpr int64_t kMs = 1'000'000;
        alone.read_ns = c.read_ms * kMs;
        alone.to_host_ns = c.to_host_ms * kMs;
        alone.filter_ns = c.filter_ms * kMs;
        alone.from_host_ns = c.from_host_ms * kMs;
        alone.write_ns = c.write_ms * kMs;
        alone.to_host_lanes = c.to_host_lanes;
        alone.from_host_lanes = c.from_host_lanes;
        alone.frames = c.frames;
        alone.wall_ns = 100 * kMs;
        alone.process_cpu_ns = static_cast<int64_t>(c.busy_threads * 100 * kMs);
        EXPECT_EQ(FrameThreadsFor(alone, c.most, 8), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace yc
