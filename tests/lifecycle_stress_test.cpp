// Random sequences of frames of changing sizes, control changes, switch-off
// and switch-on messages, exits and failing allocations, for every plug-in,
// checked after every event against a model of the table lifecycle: the
// table exists exactly when the model says so and then always holds what a
// fresh build from the latest controls gives, and the working memory a
// plug-in keeps between frames is what the frames so far needed, released
// with the table. Under LeakSanitizer the run also proves that nothing leaks.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "drovane/plugin.h"
#include "drovane/workspace.h"
#include "frame/plugin_heap.h"
#include "support/fake_host.h"
#include "support/host_tables.h"
#include "support/padded_frame.h"
#include "support/random_frame.h"
#include "support/velmar_reference.h"
#include "tessolve/plugin.h"
#include "tessolve/shrink_table.h"
#include "velmar/diff_tables.h"
#include "velmar/plugin.h"

namespace {

using yc::testing::FakeHost;
using yc::testing::PaddedFrame;

// What differs between the plug-ins, as far as this test is concerned.
struct PluginUnderTest {
    const char* name;
    const FilterDescriptor* descriptor;
    // The table as it should be for the host's current controls, and as it is.
    std::vector<int32_t> (*expected_table)(FakeHost& host);
    std::vector<int32_t> (*current_table)(FakeHost& host);
    // Heap blocks a frame takes and gives back once the table exists
    // (velmar's guide).
    int (*frame_allocations)(FakeHost& host);
    // The working memory a w x h frame needs kept (drovane's planes; 0:
    // none), taken when what is held is smaller, and what is held now.
    size_t (*working_bytes)(FakeHost& host, int w, int h);
    size_t (*held_working)();
    // Checks a successful frame's result where an independent model exists.
    void (*check_result)(FakeHost& host, const std::vector<PixelYC>& input, const std::vector<PixelYC>& output, int w,
                         int h);
};

void VelmarCheck(FakeHost& host, const std::vector<PixelYC>& input, const std::vector<PixelYC>& output, int w, int h) {
    const auto model = yc::testing::ModelVelmarFrame(
        yc::testing::Planes::FromPixels(input, w, h),
        {host.check(velmar::kGuided), host.track(velmar::kStrength), host.track(velmar::kThreshold),
         host.track(velmar::kRadius), host.check(velmar::kUseExp), host.track(velmar::kBlur)},
        host.track(velmar::kIterations));
    ASSERT_EQ(output, model.image.ToPixels());
}

const PluginUnderTest kPlugins[] = {
    {"velmar", velmar::GetFilterTable(), yc::testing::VelmarExpectedTables, yc::testing::VelmarCurrentTables,
     [](FakeHost& host) { return host.check(velmar::kGuided) != 0 ? 1 : 0; },
     [](FakeHost&, int, int) { return size_t{0}; }, [] { return velmar::HostState().table.working.bytes; },
     VelmarCheck},
    {"tessolve", tessolve::GetFilterTable(), yc::testing::TessolveExpectedTable, yc::testing::TessolveCurrentTable,
     [](FakeHost&) { return 0; }, [](FakeHost&, int, int) { return size_t{0}; },
     [] { return tessolve::HostState().table.working.bytes; },
     [](FakeHost&, const std::vector<PixelYC>&, const std::vector<PixelYC>&, int, int) {}},
    // drovane keeps its planes from frame to frame and needs them for every
    // frame except at sigma 0, which leaves the frame as it is.
    {"drovane", drovane::GetFilterTable(), yc::testing::DrovaneExpectedTable, yc::testing::DrovaneCurrentTable,
     [](FakeHost&) { return 0; },
     [](FakeHost& host, int w, int h) {
         return host.track(drovane::kSigma) > 0 ? drovane::WorkspaceBytes(w, h, host.check(drovane::kWiener) != 0)
                                                : size_t{0};
     },
     [] { return drovane::HostState().table.working.bytes; },
     [](FakeHost& host, const std::vector<PixelYC>& input, const std::vector<PixelYC>& output, int, int) {
         if (host.track(drovane::kSigma) == 0) {
             ASSERT_EQ(output, input);
         }
     }},
};

class LifecycleStress : public ::testing::TestWithParam<int> {};

TEST_P(LifecycleStress, TableFollowsTheModelThroughRandomEvents) {
    for (const PluginUnderTest& plugin : kPlugins) {
        SCOPED_TRACE(plugin.name);
        const FilterDescriptor& d = *plugin.descriptor;
        std::mt19937 rng(static_cast<uint32_t>(GetParam()));
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        std::vector<int32_t> tracks(d.track_defaults, d.track_defaults + d.track_count);
        std::vector<int32_t> checks(d.check_defaults, d.check_defaults + d.check_count);
        FakeHost host(tracks, checks, pick(1, 4));
        bool model_has_table = false;
        size_t model_working = 0;

        for (int step = 0; step < 150; ++step) {
            const std::string where = "step " + std::to_string(step);
            switch (pick(0, 9)) {
                case 0:
                case 1:
                case 2:
                case 3: {  // a frame, sometimes with a failing allocation
                    const int w = pick(1, 24), h = pick(1, 24), pitch = w + pick(0, 5);
                    const auto input = yc::testing::RandomFrame(w, h, static_cast<uint32_t>(step), 600);
                    PaddedFrame frame(input, w, h, pitch);
                    const size_t working = plugin.working_bytes(host, w, h);
                    const bool grows = working > model_working;
                    const int needed = (model_has_table ? 0 : 1) + plugin.frame_allocations(host) + (grows ? 1 : 0);
                    const int fail_at = pick(0, 3) == 0 && needed > 0 ? pick(1, needed) : 0;
                    pluginkit::FailHeapAllocationAt(fail_at);
                    const int result = d.process_frame(host.instance(), frame.info());
                    pluginkit::FailHeapAllocationAt(0);
                    ASSERT_TRUE(frame.PaddingIntact()) << where;
                    if (fail_at != 0) {
                        ASSERT_EQ(result, 0) << where;
                        ASSERT_TRUE(frame.Kept()) << where;
                        ASSERT_EQ(frame.EditPixels(), input) << where;
                        // The table exists if only a later allocation failed;
                        // growing working memory gives up what it held first.
                        const bool table_failed = !model_has_table && fail_at == 1;
                        model_has_table = !table_failed;
                        if (!table_failed && grows) model_working = 0;
                    } else {
                        ASSERT_EQ(result, 1) << where;
                        model_has_table = true;
                        if (grows) model_working = working;
                        plugin.check_result(host, input, frame.Result(), w, h);
                        if (::testing::Test::HasFatalFailure()) return;
                    }
                    break;
                }
                case 4:
                case 5:
                case 6: {  // a control change
                    if (pick(0, 2) == 0 && d.check_count > 0) {
                        const int i = pick(0, d.check_count - 1);
                        host.check(i) = 1 - host.check(i);
                        if ((d.flag & kFlagRadioChecks) != 0) host.check(1 - i) = 1 - host.check(i);
                    } else {
                        const int i = pick(0, d.track_count - 1);
                        host.track(i) = pick(d.track_minima[i], d.track_maxima[i]);
                    }
                    ASSERT_EQ(d.on_settings_changed(host.instance(), nullptr), 1) << where;
                    break;
                }
                case 7:
                case 8: {  // switched on or off
                    const bool on = pick(0, 1) == 1;
                    host.set_active(on);
                    ASSERT_EQ(d.on_host_message(nullptr, HostMsgActiveChanged, 0, 0, nullptr, host.instance()), 0);
                    if (!on) {
                        model_has_table = false;
                        model_working = 0;
                    }
                    break;
                }
                default:  // the host shuts the filter down
                    ASSERT_EQ(d.on_host_message(nullptr, HostMsgExit, 0, 0, nullptr, host.instance()), 0);
                    model_has_table = false;
                    model_working = 0;
                    break;
            }
            ASSERT_EQ(plugin.held_working(), model_working) << where;
            const std::vector<int32_t> current = plugin.current_table(host);
            ASSERT_EQ(!current.empty(), model_has_table) << where;
            if (model_has_table) {
                ASSERT_EQ(current, plugin.expected_table(host)) << where;
            }
        }
        d.on_host_message(nullptr, HostMsgExit, 0, 0, nullptr, host.instance());
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, LifecycleStress, ::testing::Range(1, 13));

}  // namespace
