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

}  // namespace
}  // namespace yc
