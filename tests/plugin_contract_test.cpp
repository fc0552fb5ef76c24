// What every plug-in owes the host, one table row per plug-in: the
// descriptor, the table lifecycle through the callbacks, a failed allocation
// leaving the frame, and results that no thread count or row pitch changes.
// Plug-in-specific cases (worked values, models, the denoiser's exchange of
// images, the smoother's guide) stay in each plug-in's own tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "drovane/plugin.h"
#include "frame/plugin_heap.h"
#include "host/filter_host.h"
#include "host/in_process_filter.h"
#include "host/plugin_library.h"
#include "kernel_check/plugin_list.h"
#include "support/fake_host.h"
#include "support/host_frame.h"
#include "support/host_tables.h"
#include "support/padded_frame.h"
#include "support/random_frame.h"
#include "support/velmar_reference.h"
#include "tessolve/plugin.h"
#include "tessolve/shrink_table.h"
#include "tools/filter_catalog.h"
#include "velmar/diff_tables.h"
#include "velmar/plugin.h"

namespace {

using yc::testing::FakeHost;
using yc::testing::PaddedFrame;

// A control set to a value: a track bar or a check box, by index.
struct Setting {
    // track picks the list the index selects in: track bars or check boxes.
    bool track;
    int index;
    int32_t value;
};

// One row of what a plug-in must provide, used by every suite in this file; its function pointers
// are compared with the descriptor's.
struct Plugin {
    const char* name;
    FilterDescriptor* (*descriptor)();
    ProcessFrameFn process_frame;
    OnSettingsChangedFn on_settings_changed;
    OnHostMessageFn on_host_message;
    // Path of the built shared library, loaded by the tests that go through our host.
    const char* library_path;  // the built plug-in

    // The descriptor as the host must find it; labels in Shift_JIS.
    uint32_t flag;
    const char* title;  // the listed name, and the information string's text
    // Whether the information string must be a string of its own rather
    // than the name's.
    bool information_apart;
    // Parallel lists, indexed like the descriptor's own arrays.
    std::vector<const char*> track_labels;
    std::vector<int32_t> track_defaults, track_minima, track_maxima;
    std::vector<const char*> check_labels;
    std::vector<int32_t> check_defaults;
    // Every label as our host shows it, tracks first.
    std::vector<std::string> utf8_labels;

    // The table and what goes with it, as it is and as a fresh build from the
    // host's current controls gives it; empty while there is none.
    const int32_t* (*table)();
    std::vector<int32_t> (*current_table)(FakeHost& host);
    // Rebuilt from the host's current controls on every call, so it follows each Set and Change.
    std::vector<int32_t> (*expected_table)(FakeHost& host);
    // Control changes, each giving a different table from the one before.
    std::vector<Setting> changes;
    // Whether a filtered frame comes back in the scratch image.
    bool exchanges;
    // The working memory filed with the table, and whether the plug-in
    // keeps some from one frame to the next (released with the table).
    const void* (*working)();
    // When true, the working block must be non-null exactly while a table exists; when false, it
    // must stay null throughout.
    bool keeps_working;
};

// velmar's row. Its table and working memory are read from the plug-in's process-wide HostState,
// so these reads see whatever state a test leaves until PluginCase sends the exit message.
const Plugin kVelmar = {
    .name = "velmar",
    .descriptor = velmar::GetFilterTable,
    .process_frame = velmar::ProcessFrame,
    .on_settings_changed = velmar::OnSettingsChanged,
    .on_host_message = velmar::OnHostMessage,
    .library_path = VELMAR_PLUGIN_PATH,
    .flag = 0x40000u,
    .title = "Ostrel",
    .information_apart = true,
    .track_labels = {"\x8b\xad\x82\xb3", "\xe8\x87\x92\x6c", "\x89\xf1\x90\x94", "\x94\xcd\x88\xcd",
                     "\x82\xda\x82\xa9\x82\xb5\x8b\xad\x82\xb3"},
    .track_defaults = {100, 100, 1, 3, 100},
    .track_minima = {0, 1, 1, 1, 1},
    .track_maxima = {100, 240, 10, 5, 100},
    .check_labels = {"useExp", "\x8f\x43\x90\xb3PMD"},
    .check_defaults = {1, 0},
    .utf8_labels = {"強さ", "閾値", "回数", "範囲", "ぼかし強さ", "useExp", "修正PMD"},
    .table = [] { return static_cast<const int32_t*>(velmar::HostState().table.entries); },
    .current_table = yc::testing::VelmarCurrentTables,
    .expected_table = yc::testing::VelmarExpectedTables,
    .changes = {{true, velmar::kThreshold, 50},
                {false, velmar::kUseExp, 0},
                {true, velmar::kRadius, 5},
                {false, velmar::kGuided, 1}},
    .exchanges = false,
    .working = [] { return static_cast<const void*>(velmar::HostState().table.working.block); },
    .keeps_working = false,
};

// tessolve's row. Its filtered frame comes back in the scratch image, and strength is changed
// twice, to 0 and then to 1500, so each change still differs from the table before it.
const Plugin kTessolve = {
    .name = "tessolve",
    .descriptor = tessolve::GetFilterTable,
    .process_frame = tessolve::ProcessFrame,
    .on_settings_changed = tessolve::OnSettingsChanged,
    .on_host_message = tessolve::OnHostMessage,
    .library_path = TESSOLVE_PLUGIN_PATH,
    .flag = 0x440000u,
    .title = "Quadrix",
    .information_apart = false,
    .track_labels = {"n_shift", "threshold", "strength", "mode"},
    .track_defaults = {4, 200, 50, 1},
    .track_minima = {1, 0, 0, 0},
    .track_maxima = {64, 1500, 1500, 1},
    .check_labels = {"FHT", "DCT"},
    .check_defaults = {1, 0},
    .utf8_labels = {"n_shift", "threshold", "strength", "mode", "FHT", "DCT"},
    .table = [] { return static_cast<const int32_t*>(tessolve::HostState().table.entries); },
    .current_table = yc::testing::TessolveCurrentTable,
    .expected_table = yc::testing::TessolveExpectedTable,
    .changes = {{true, tessolve::kMode, 0},
                {true, tessolve::kStrength, 0},
                {true, tessolve::kStrength, 1500},
                {true, tessolve::kThreshold, 0}},
    .exchanges = true,
    .working = [] { return static_cast<const void*>(tessolve::HostState().table.working.block); },
    .keeps_working = false,
};

// drovane's row, the one whose working memory stays with the table between frames; its changes
// alternate sigma and threshold.
const Plugin kDrovane = {
    .name = "drovane",
    .descriptor = drovane::GetFilterTable,
    .process_frame = drovane::ProcessFrame,
    .on_settings_changed = drovane::OnSettingsChanged,
    .on_host_message = drovane::OnHostMessage,
    .library_path = DROVANE_PLUGIN_PATH,
    .flag = 0x40000u,
    .title = "Tirsel",
    .information_apart = false,
    .track_labels = {"\x83\x6d\x83\x43\x83\x59", "\x82\xb8\x82\xe7\x82\xb5\x90\x94", "\xe8\x87\x92\x6c"},
    .track_defaults = {50, 16, 28},
    .track_minima = {0, 1, 10},
    .track_maxima = {500, 64, 60},
    .check_labels = {"\x83\x45\x83\x42\x81\x5b\x83\x69\x81\x5b"},
    .check_defaults = {1},
    .utf8_labels = {"ノイズ", "ずらし数", "閾値", "ウィーナー"},
    .table = [] { return static_cast<const int32_t*>(drovane::HostState().table.entries); },
    .current_table = yc::testing::DrovaneCurrentTable,
    .expected_table = yc::testing::DrovaneExpectedTable,
    .changes = {{true, drovane::kSigma, 300},
                {true, drovane::kThreshold, 40},
                {true, drovane::kSigma, 37},
                {true, drovane::kThreshold, 10}},
    .exchanges = false,
    .working = [] { return static_cast<const void*>(drovane::HostState().table.working.block); },
    .keeps_working = true,
};

// The rows every parameterised suite here runs over, and the list RowOf searches.
const Plugin* const kPlugins[] = {&kVelmar, &kTessolve, &kDrovane};

// Prints a row by its name in gtest's failure messages.
void PrintTo(const Plugin* p, std::ostream* os) { *os << p->name; }

// Copies count values from a descriptor array, e.g. velmar's five track defaults give {100, 100,
// 1, 3, 100}.
std::vector<int32_t> Defaults(const int32_t* values, int32_t count) { return {values, values + count}; }

// A host with the plug-in's defaults, and nothing left over from another test.
class PluginCase {
public:
    // Builds the fake host with the descriptor's defaults and the given thread count. It then
    // sends the exit message, which releases any table an earlier test left in the plug-in's
    // process-wide state.
    explicit PluginCase(const Plugin& plugin, int threads = 1)
        : plugin_(plugin),
          host_(Defaults(plugin.descriptor()->track_defaults, plugin.descriptor()->track_count),
                Defaults(plugin.descriptor()->check_defaults, plugin.descriptor()->check_count), threads) {
        Exit();
    }
    // Puts the heap failure point back to 0 before the final exit, so a point set by one case does
    // not stay set for the next.
    ~PluginCase() {
        pluginkit::FailHeapAllocationAt(0);
        Exit();
    }
    PluginCase(const PluginCase&) = delete;
    PluginCase& operator=(const PluginCase&) = delete;

    FakeHost& host() { return host_; }
    // Runs the plug-in on the frame through the host's instance; the tests take 1 as success and 0
    // as a failed frame.
    int Frame(PaddedFrame& frame) { return plugin_.process_frame(host_.instance(), frame.info()); }
    // Sends a host message with the instance last and the other arguments null or zero.
    int Message(uint32_t message) { return plugin_.on_host_message(nullptr, message, 0, 0, nullptr, host_.instance()); }
    int Exit() { return Message(HostMsgExit); }
    // Writes straight into the host's control storage without telling the plug-in; Change is the
    // path that also notifies it.
    void Set(const Setting& s) { (s.track ? host_.track(s.index) : host_.check(s.index)) = s.value; }
    // Applies the next of the plug-in's control changes and tells the plug-in.
    int Change() {
        // Cycles through the row's changes: with four changes, the fifth call applies the first
        // again.
        Set(plugin_.changes[next_change_++ % plugin_.changes.size()]);
        return plugin_.on_settings_changed(host_.instance(), nullptr);
    }
    // Current is the table as the plug-in holds it, empty when there is none; Expected is what a
    // fresh build from the host's current controls gives.
    std::vector<int32_t> Current() { return plugin_.current_table(host_); }
    std::vector<int32_t> Expected() { return plugin_.expected_table(host_); }

private:
    const Plugin& plugin_;
    FakeHost host_;
    size_t next_change_ = 0;
};

// --- The descriptor ---------------------------------------------------------

class PluginDescriptor : public ::testing::TestWithParam<const Plugin*> {};

// Compares every descriptor field with the row: flag, name and information, each control's label,
// default and range, the three callbacks, and zero in every reserved word.
TEST_P(PluginDescriptor, DeclaresTheControlsAndCallbacks) {
    const Plugin& p = *GetParam();
    const FilterDescriptor& d = *p.descriptor();
    EXPECT_EQ(d.flag, p.flag);
    EXPECT_STREQ(d.name, p.title);
    EXPECT_STREQ(d.information, p.title);
    // Both strings must read as the title; when the row demands it, information must also live at
    // a different address from the name.
    if (p.information_apart) {
        EXPECT_NE(static_cast<const void*>(d.information), static_cast<const void*>(d.name));
    }
    ASSERT_EQ(d.track_count, static_cast<int32_t>(p.track_labels.size()));
    for (int i = 0; i < d.track_count; ++i) {
        EXPECT_STREQ(d.track_labels[i], p.track_labels[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(d.track_defaults[i], p.track_defaults[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(d.track_minima[i], p.track_minima[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(d.track_maxima[i], p.track_maxima[static_cast<size_t>(i)]) << i;
    }
    ASSERT_EQ(d.check_count, static_cast<int32_t>(p.check_labels.size()));
    for (int i = 0; i < d.check_count; ++i) {
        EXPECT_STREQ(d.check_labels[i], p.check_labels[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(d.check_defaults[i], p.check_defaults[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(d.process_frame, p.process_frame);
    EXPECT_EQ(d.on_settings_changed, p.on_settings_changed);
    EXPECT_EQ(d.on_host_message, p.on_host_message);
    for (int32_t word : d.reserved_1_2) EXPECT_EQ(word, 0);
    for (void* word : d.reserved_13_14) EXPECT_EQ(word, nullptr);
    for (void* word : d.reserved_17_20) EXPECT_EQ(word, nullptr);
    for (void* word : d.reserved_22_34) EXPECT_EQ(word, nullptr);
}

// The built library, loaded by our host: its name, its labels decoded, and
// every control at its default.
TEST_P(PluginDescriptor, BuiltLibraryDescribesItselfToTheHost) {
    const Plugin& p = *GetParam();
    // Loads the built library and hosts it with one thread, the way ycfilter does.
    yc::PluginLibrary library(p.library_path);
    yc::FilterHost host(*library.descriptor(), 1);
    EXPECT_EQ(host.name(), p.title);
    std::vector<std::string> labels;
    // Labels come back as the host decodes them, track bars first, and must equal the UTF-8 list.
    for (const yc::ControlInfo& c : host.controls()) labels.push_back(c.label);
    EXPECT_EQ(labels, p.utf8_labels);
    for (size_t i = 0; i < p.track_defaults.size(); ++i)
        EXPECT_EQ(host.track(static_cast<int>(i)), p.track_defaults[i]) << i;
    for (size_t i = 0; i < p.check_defaults.size(); ++i)
        EXPECT_EQ(host.check(static_cast<int>(i)), p.check_defaults[i]) << i;
}

// Each plug-in's row becomes one instantiation, named after the plug-in.
INSTANTIATE_TEST_SUITE_P(Plugins, PluginDescriptor, ::testing::ValuesIn(kPlugins),
                         [](const auto& param_info) { return std::string(param_info.param->name); });

// --- The table lifecycle ----------------------------------------------------

enum class Event { Frame, SettingsChanged, Exit, SwitchedOn, SwitchedOff, OtherMessages };

// A series of host events, and whether the plug-in must hold a table after the last one.
struct Sequence {
    const char* name;
    std::vector<Event> events;
    bool table_after;
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

// Each row starts from a PluginCase with no table. Only a frame builds a table; exit and switching
// off release it; switching on and other messages leave it as it is.
const Sequence kSequences[] = {
    {"FirstFrameBuilds", {Event::Frame}, true},
    {"SettingsBeforeAnyFrameBuildNothing", {Event::SettingsChanged}, false},
    {"SettingsKeepTheTable", {Event::Frame, Event::SettingsChanged, Event::SettingsChanged}, true},
    {"SwitchOffReleases", {Event::Frame, Event::SwitchedOff}, false},
    {"SwitchOnBuildsNothing", {Event::Frame, Event::SwitchedOff, Event::SwitchedOn}, false},
    {"NextFrameRebuilds", {Event::Frame, Event::SwitchedOff, Event::SwitchedOn, Event::Frame}, true},
    {"ActiveChangeWhileOnKeeps", {Event::Frame, Event::SwitchedOn}, true},
    {"ExitReleases", {Event::Frame, Event::Exit}, false},
    {"ReleaseWithoutTableDoesNothing", {Event::Exit, Event::SwitchedOff, Event::SwitchedOff, Event::Exit}, false},
    {"OtherMessagesKeep", {Event::Frame, Event::OtherMessages}, true},
};

// Every sequence runs against every plug-in.
class TableLifecycle : public ::testing::TestWithParam<std::tuple<const Plugin*, Sequence>> {};

// After every event the table exists exactly when the sequence says so, and
// then holds what a fresh build from the current controls gives.
TEST_P(TableLifecycle, FollowsTheCallbacks) {
    const Plugin& p = *std::get<0>(GetParam());
    const Sequence& sequence = std::get<1>(GetParam());
    PluginCase plugin(p);
    // The test's own model of whether a table exists, updated by each event as the contract
    // requires.
    bool has_table = false;
    for (size_t step = 0; step < sequence.events.size(); ++step) {
        SCOPED_TRACE("event " + std::to_string(step));
        switch (sequence.events[step]) {
            case Event::Frame: {
                // A 16x16 random frame at pitch 16, seeded by the step so each frame differs.
                PaddedFrame frame(yc::testing::RandomFrame(16, 16, static_cast<uint32_t>(step)), 16, 16, 16);
                EXPECT_EQ(plugin.Frame(frame), 1);
                has_table = true;
                break;
            }
            // A settings change must succeed and leave has_table as it was, so before any frame it
            // builds nothing.
            case Event::SettingsChanged: EXPECT_EQ(plugin.Change(), 1); break;
            case Event::Exit:
                EXPECT_EQ(plugin.Exit(), 0);
                has_table = false;
                break;
            case Event::SwitchedOn:
            case Event::SwitchedOff: {
                const bool on = sequence.events[step] == Event::SwitchedOn;
                plugin.host().set_active(on);
                EXPECT_EQ(plugin.Message(HostMsgActiveChanged), 0);
                // Switching off releases the table. Switching on keeps a table only if one already
                // existed, so it never builds one.
                has_table = has_table && on;
                break;
            }
            case Event::OtherMessages:
                // Two message numbers other than exit and active-changed must be answered with 0
                // and leave the table alone.
                EXPECT_EQ(plugin.Message(0x0111), 0);
                EXPECT_EQ(plugin.Message(0x0200), 0);
                break;
        }
        const std::vector<int32_t> current = plugin.Current();
        // An empty current table means none exists, so this compares the plug-in's state with the
        // model after every event.
        ASSERT_EQ(!current.empty(), has_table);
        // Working memory must exist only with a table, and only for plug-ins whose row says they
        // keep it.
        EXPECT_EQ(p.working() != nullptr, has_table && p.keeps_working);
        if (has_table) {
            // A table that exists must always match a fresh build from the controls as they are at
            // this step.
            ASSERT_EQ(current, plugin.Expected());
        }
    }
    // Reading through the row's table pointer checks the same state once more after the whole
    // sequence.
    EXPECT_EQ(p.table() != nullptr, sequence.table_after);
}

INSTANTIATE_TEST_SUITE_P(Sequences, TableLifecycle,
                         ::testing::Combine(::testing::ValuesIn(kPlugins), ::testing::ValuesIn(kSequences)),
                         [](const auto& param_info) {
                             return std::string(std::get<0>(param_info.param)->name) + "_" +
                                    std::get<1>(param_info.param).name;
                         });

class PluginTable : public ::testing::TestWithParam<const Plugin*> {};

// Changes a control before any frame. The change succeeds but builds nothing, and the first frame
// must then build from the changed controls, not from the defaults recorded first.
TEST_P(PluginTable, FirstFrameBuildsFromTheControlsOfThatFrame) {
    PluginCase plugin(*GetParam());
    const std::vector<int32_t> defaults = plugin.Expected();
    EXPECT_EQ(plugin.Change(), 1);
    EXPECT_EQ(GetParam()->table(), nullptr);
    // If the change had left the expected table equal to the defaults' table, the final check
    // could not tell the two apart.
    ASSERT_NE(plugin.Expected(), defaults);
    PaddedFrame frame(yc::testing::RandomFrame(16, 16, 1), 16, 16, 16);
    ASSERT_EQ(plugin.Frame(frame), 1);
    EXPECT_EQ(plugin.Current(), plugin.Expected());
}

// After a first frame builds the table, each control change must rebuild it at once and at the
// same address, with the contents of a fresh build.
TEST_P(PluginTable, ControlChangeRebuildsInPlaceAtOnce) {
    PluginCase plugin(*GetParam());
    PaddedFrame frame(yc::testing::RandomFrame(16, 16, 2), 16, 16, 16);
    ASSERT_EQ(plugin.Frame(frame), 1);
    const int32_t* table = GetParam()->table();
    const std::vector<int32_t> before = plugin.Current();
    for (size_t i = 0; i < GetParam()->changes.size(); ++i) {
        ASSERT_EQ(plugin.Change(), 1);
        EXPECT_EQ(GetParam()->table(), table) << "change " << i;
        EXPECT_EQ(plugin.Current(), plugin.Expected()) << "change " << i;
    }
    // Over all the changes, the table must end up different from the first build.
    EXPECT_NE(plugin.Current(), before);
}

// A control changed while switched off must show up in the table the next frame builds after
// switching back on; switching on alone builds nothing.
TEST_P(PluginTable, SwitchOnAfterOffBuildsFromTheNextFramesControls) {
    PluginCase plugin(*GetParam());
    PaddedFrame first(yc::testing::RandomFrame(16, 16, 3), 16, 16, 16);
    ASSERT_EQ(plugin.Frame(first), 1);
    const std::vector<int32_t> before = plugin.Current();
    plugin.host().set_active(false);
    plugin.Message(HostMsgActiveChanged);
    plugin.Change();
    plugin.host().set_active(true);
    plugin.Message(HostMsgActiveChanged);
    EXPECT_EQ(GetParam()->table(), nullptr);
    PaddedFrame next(yc::testing::RandomFrame(16, 16, 4), 16, 16, 16);
    ASSERT_EQ(plugin.Frame(next), 1);
    EXPECT_EQ(plugin.Current(), plugin.Expected());
    EXPECT_NE(plugin.Current(), before);
}

// A table that cannot be allocated: the frame is reported as failed and
// left as it was, nothing runs, and the next frame builds the table.
TEST_P(PluginTable, FailedAllocationLeavesTheFrameAndTheNextFrameRetries) {
    const Plugin& p = *GetParam();
    PluginCase plugin(p);
    // A 24x20 random frame is loaded into a frame of pitch 27 built with the fill value {777,
    // -777, 77}. The scratch pixels are copied first, so any write to them shows.
    const std::vector<PixelYC> input = yc::testing::RandomFrame(24, 20, 5, 1500);
    PaddedFrame frame(24, 20, 27, PixelYC{777, -777, 77});
    frame.Load(input);
    const std::vector<PixelYC> scratch = frame.ScratchPixels();
    // The first heap allocation now fails, so building the table fails on this frame.
    pluginkit::FailHeapAllocationAt(1);
    // The failed frame returns 0, keeps its edit pixels, scratch pixels and padding as they were,
    // and makes no calls on the host.
    EXPECT_EQ(plugin.Frame(frame), 0);
    EXPECT_TRUE(frame.Kept());
    EXPECT_EQ(frame.EditPixels(), input);
    EXPECT_EQ(frame.ScratchPixels(), scratch);
    EXPECT_TRUE(frame.PaddingIntact());
    EXPECT_TRUE(plugin.host().calls().empty());
    EXPECT_EQ(p.table(), nullptr);

    // The same frame again: the table is built this time and matches a fresh build. The result
    // lands in the scratch image for a plug-in that exchanges images, and in the edit image
    // otherwise.
    EXPECT_EQ(plugin.Frame(frame), 1);
    EXPECT_EQ(plugin.Current(), plugin.Expected());
    EXPECT_EQ(frame.Exchanged(), p.exchanges);
    EXPECT_EQ(frame.Kept(), !p.exchanges);
    EXPECT_NE(frame.Result(), input);
    EXPECT_TRUE(frame.PaddingIntact());
}

INSTANTIATE_TEST_SUITE_P(Plugins, PluginTable, ::testing::ValuesIn(kPlugins),
                         [](const auto& param_info) { return std::string(param_info.param->name); });

// --- Thread count and row pitch --------------------------------------------

struct ThreadsCase {
    // The plug-in, the controls set before its one frame, a description for the test name, the
    // frame's size and the noise amplitude.
    const Plugin* plugin;
    std::vector<Setting> settings;
    const char* what;
    int width, height;
    int amplitude;  // samples uniform in -amplitude..amplitude; full range reaches past every table
};

void PrintTo(const ThreadsCase& c, std::ostream* os) {
    *os << c.plugin->name << " " << c.what << " " << c.width << "x" << c.height << " amplitude " << c.amplitude;
}

class ThreadsAndPitch : public ::testing::TestWithParam<ThreadsCase> {};

// Through the callbacks: every thread count and pitch gives the frame that
// one thread gives at the narrowest pitch, and no padding is touched.
TEST_P(ThreadsAndPitch, GiveTheSameFrame) {
    // Uniform noise seeded with 8, between minus and plus the amplitude.
    const ThreadsCase& c = GetParam();
    const std::vector<PixelYC> input = yc::testing::UniformNoise(c.width, c.height, 8, -c.amplitude, c.amplitude);
    // Each run gets a new PluginCase, so the table and threads are built afresh for that thread
    // count and pitch.
    auto run = [&](int threads, int pitch) {
        PluginCase plugin(*c.plugin, threads);
        for (const Setting& s : c.settings) plugin.Set(s);
        PaddedFrame frame(input, c.width, c.height, pitch);
        EXPECT_EQ(plugin.Frame(frame), 1);
        EXPECT_TRUE(frame.PaddingIntact()) << threads << " threads, pitch " << pitch;
        return frame.Result();
    };
    // One thread at a pitch equal to the width gives the reference.
    const std::vector<PixelYC> reference = run(1, c.width);
    ASSERT_NE(reference, input) << "the settings must change the frame";
    // Four thread counts by three pitches make twelve runs; for width 45 the pitches are 45, 46
    // and 58.
    for (const int threads : {1, 2, 3, 8})
        for (const int pitch : {c.width, c.width + 1, c.width + 13})
            ASSERT_EQ(run(threads, pitch), reference) << threads << " threads, pitch " << pitch;
}

// The WHT and DCT check boxes are set in pairs, one on and one off, so each case picks one
// transform.
constexpr Setting kWht = {false, tessolve::kUseWht, 1};
constexpr Setting kNoDct = {false, tessolve::kUseDct, 0};
constexpr Setting kNoWht = {false, tessolve::kUseWht, 0};
constexpr Setting kDct = {false, tessolve::kUseDct, 1};
// Sets the n_shift track bar to n.
Setting Shifts(int n) { return {true, tessolve::kShifts, n}; }

const std::vector<Setting> kVelmarFlux = {{true, velmar::kIterations, 2}};
// The case descriptions give sigma as the track value divided by 10, e.g. Level(200) is described
// as sigma 20.
Setting Level(int sigma) { return {true, drovane::kSigma, sigma}; }
Setting Grids(int n) { return {true, drovane::kShifts, n}; }
// Turns drovane's Wiener check box off.
constexpr Setting kNoWiener = {false, drovane::kWiener, 0};
const std::vector<Setting> kVelmarGuided = {{true, velmar::kIterations, 2}, {false, velmar::kGuided, 1}};

// The cases include the largest n_shift of 64, the full-range amplitude of 32767, and frames as
// narrow as 5 or as small as 9x3.
INSTANTIATE_TEST_SUITE_P(
    Frames, ThreadsAndPitch,
    ::testing::Values(ThreadsCase{&kTessolve, {Shifts(4), kWht, kNoDct}, "n_shift 4 WHT", 45, 40, 6000},
                      ThreadsCase{&kTessolve, {Shifts(4), kNoWht, kDct}, "n_shift 4 DCT", 40, 45, 6000},
                      ThreadsCase{&kTessolve, {Shifts(7), kWht, kNoDct}, "n_shift 7 WHT", 64, 48, 6000},
                      ThreadsCase{&kTessolve, {Shifts(5), kNoWht, kDct}, "n_shift 5 DCT", 37, 23, 6000},
                      ThreadsCase{&kTessolve, {Shifts(64), kWht, kNoDct}, "n_shift 64 WHT", 21, 70, 6000},
                      ThreadsCase{&kTessolve, {Shifts(3), kWht, kNoDct}, "n_shift 3 WHT", 48, 40, 32767},
                      ThreadsCase{&kTessolve, {Shifts(3), kNoWht, kDct}, "n_shift 3 DCT", 48, 40, 32767},
                      ThreadsCase{&kVelmar, kVelmarFlux, "flux, 2 iterations", 45, 40, 300},
                      ThreadsCase{&kVelmar, kVelmarGuided, "guided, 2 iterations", 37, 23, 300},
                      ThreadsCase{&kVelmar, kVelmarGuided, "guided, 2 iterations", 5, 70, 32767},
                      ThreadsCase{&kDrovane, {Level(200), Grids(16)}, "sigma 20, n_shift 16", 45, 40, 3000},
                      ThreadsCase{
                          &kDrovane, {Level(500), Grids(5), kNoWiener}, "sigma 50, n_shift 5, hard only", 37, 23, 3000},
                      ThreadsCase{&kDrovane, {Level(80), Grids(64)}, "sigma 8, n_shift 64", 21, 70, 32767},
                      ThreadsCase{&kDrovane, {Level(300), Grids(3)}, "sigma 30, n_shift 3", 9, 3, 32767}));

// Through our host and the built library, as ycfilter runs it.
struct BuiltCase {
    // A case run through FilterHost and the built library: the plug-in, its control values, a
    // description, the frame size, and the function that makes the input.
    const Plugin* plugin;
    std::vector<Setting> settings;
    const char* what;
    int width, height;
    std::vector<PixelYC> (*input)(int width, int height);
    // The result one thread gives at the narrowest pitch, where a model
    // exists; otherwise the result must differ from the input.
    std::vector<PixelYC> (*model)(const std::vector<PixelYC>& input, int width, int height);
};

void PrintTo(const BuiltCase& c, std::ostream* os) {
    *os << c.plugin->name << " " << c.what << " " << c.width << "x" << c.height;
}

class BuiltLibraryThreadsAndPitch : public ::testing::TestWithParam<BuiltCase> {};

// Runs the built library through FilterHost at every thread count and pitch. Every run must equal
// the first, and the first must equal the model where there is one.
TEST_P(BuiltLibraryThreadsAndPitch, GiveTheSameFrame) {
    const BuiltCase& c = GetParam();
    yc::PluginLibrary library(c.plugin->library_path);
    const std::vector<PixelYC> input = c.input(c.width, c.height);
    std::vector<PixelYC> first;
    for (const int threads : {1, 2, 3, 8})
        for (const int pitch : {c.width, c.width + 1, (c.width + 31) / 32 * 32 + 32}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, pitch " + std::to_string(pitch));
            // A new host per run, so no table or thread state carries over from the previous run.
            yc::FilterHost host(*library.descriptor(), threads);
            for (const Setting& s : c.settings) {
                if (s.track)
                    host.SetTrack(s.index, s.value);
                else
                    host.SetCheck(s.index, s.value);
            }
            const yc::testing::HostFrameResult out =
                yc::testing::FilterThroughHost(host, input, c.width, c.height, pitch);
            // The host reports whether the padding outside the picture was left as it was.
            EXPECT_TRUE(out.padding_intact);
            if (!first.empty()) {
                EXPECT_EQ(out.pixels, first);
                continue;
            }
            first = out.pixels;
            if (c.model != nullptr) {
                EXPECT_EQ(first, c.model(input, c.width, c.height));
            } else {
                EXPECT_NE(first, input);
            }
        }
}

// Seeds 11, 17 and 23 give each plug-in its own input.
std::vector<PixelYC> VelmarInput(int w, int h) { return yc::testing::RandomFrame(w, h, 11); }
std::vector<PixelYC> TessolveInput(int w, int h) { return yc::testing::RandomFrame(w, h, 17, 1500); }
std::vector<PixelYC> DrovaneInput(int w, int h) { return yc::testing::RandomFrame(w, h, 23, 1500); }

// kGuided is 0 for the flux cases and 1 for the guided ones, matching the guided check box each
// case sets.
template <int kGuided>
std::vector<PixelYC> VelmarModel(const std::vector<PixelYC>& input, int w, int h) {
    return yc::testing::ModelVelmarFrame(yc::testing::Planes::FromPixels(input, w, h),
                                         velmar::DiffTableSettings{kGuided, 100, 100, 3, 1, 100}, 2)
        .image.ToPixels();
}

// kDctN16 turns only the WHT check box off.
const std::vector<Setting> kWhtN16 = {{true, tessolve::kShifts, 16}, {false, tessolve::kUseWht, 1}};
const std::vector<Setting> kDctN16 = {{true, tessolve::kShifts, 16}, {false, tessolve::kUseWht, 0}};
// Drovane's sigma track at 250, described as sigma 25.
const std::vector<Setting> kDrovaneWiener = {{true, drovane::kSigma, 250}};
const std::vector<Setting> kDrovaneHard = {{true, drovane::kSigma, 250}, {false, drovane::kWiener, 0}};

// The velmar cases go down to 5x3 and 1x19 frames and are checked against the model; the others
// only have to change the frame and agree across runs.
INSTANTIATE_TEST_SUITE_P(
    Frames, BuiltLibraryThreadsAndPitch,
    ::testing::Values(BuiltCase{&kVelmar, kVelmarFlux, "flux", 64, 48, VelmarInput, VelmarModel<0>},
                      BuiltCase{&kVelmar, kVelmarGuided, "guided", 64, 48, VelmarInput, VelmarModel<1>},
                      BuiltCase{&kVelmar, kVelmarFlux, "flux", 33, 7, VelmarInput, VelmarModel<0>},
                      BuiltCase{&kVelmar, kVelmarGuided, "guided", 33, 7, VelmarInput, VelmarModel<1>},
                      BuiltCase{&kVelmar, kVelmarFlux, "flux", 5, 3, VelmarInput, VelmarModel<0>},
                      BuiltCase{&kVelmar, kVelmarGuided, "guided", 5, 3, VelmarInput, VelmarModel<1>},
                      BuiltCase{&kVelmar, kVelmarFlux, "flux", 1, 19, VelmarInput, VelmarModel<0>},
                      BuiltCase{&kVelmar, kVelmarGuided, "guided", 1, 19, VelmarInput, VelmarModel<1>},
                      BuiltCase{&kTessolve, kWhtN16, "n_shift 16 WHT", 64, 48, TessolveInput, nullptr},
                      BuiltCase{&kTessolve, kDctN16, "n_shift 16 DCT", 64, 48, TessolveInput, nullptr},
                      BuiltCase{&kTessolve, kWhtN16, "n_shift 16 WHT", 45, 40, TessolveInput, nullptr},
                      BuiltCase{&kTessolve, kDctN16, "n_shift 16 DCT", 45, 40, TessolveInput, nullptr},
                      BuiltCase{&kTessolve, kWhtN16, "n_shift 16 WHT", 7, 30, TessolveInput, nullptr},
                      BuiltCase{&kTessolve, kDctN16, "n_shift 16 DCT", 7, 30, TessolveInput, nullptr},
                      BuiltCase{&kDrovane, kDrovaneWiener, "sigma 25, Wiener", 64, 48, DrovaneInput, nullptr},
                      BuiltCase{&kDrovane, kDrovaneHard, "sigma 25, hard only", 45, 40, DrovaneInput, nullptr},
                      BuiltCase{&kDrovane, kDrovaneWiener, "sigma 25, Wiener", 7, 30, DrovaneInput, nullptr}));

// --- One filter, every host ------------------------------------------------------------

// Every plug-in of the kernel checker's list, through its traits record: the
// built library, a filter hosted in this process and ycfilter's catalogue
// agree on the name, the controls and every filtered pixel.
const Plugin& RowOf(const char* name) {
    // Finds the contract row of the plug-in with that name. A name with no row records a failure
    // and falls back to the velmar row, so the remaining checks still run.
    for (const Plugin* p : kPlugins)
        if (std::string(p->name) == name) return *p;
    ADD_FAILURE() << name << " is in the checker's list but has no contract row";
    return kVelmar;
}

// Compares the two descriptors field by field. The counts are asserted first, so the loops never
// index past either descriptor's lists.
void ExpectSameDescriptor(const FilterDescriptor& got, const FilterDescriptor& want) {
    EXPECT_EQ(got.flag, want.flag);
    EXPECT_STREQ(got.name, want.name);
    EXPECT_STREQ(got.information, want.information);
    ASSERT_EQ(got.track_count, want.track_count);
    ASSERT_EQ(got.check_count, want.check_count);
    for (int i = 0; i < want.track_count; ++i) {
        EXPECT_STREQ(got.track_labels[i], want.track_labels[i]) << "track " << i;
        EXPECT_EQ(got.track_defaults[i], want.track_defaults[i]) << "track " << i;
        EXPECT_EQ(got.track_minima[i], want.track_minima[i]) << "track " << i;
        EXPECT_EQ(got.track_maxima[i], want.track_maxima[i]) << "track " << i;
    }
    for (int i = 0; i < want.check_count; ++i) {
        EXPECT_STREQ(got.check_labels[i], want.check_labels[i]) << "check " << i;
        EXPECT_EQ(got.check_defaults[i], want.check_defaults[i]) << "check " << i;
    }
}

TEST(EveryHost, FiltersThroughTheSameTraits) {
    // The lambda runs once for each plug-in in the checker's list. It gets a value whose type
    // carries that plug-in's Traits and whose kName is its name.
    kernel_check::ForEachPlugin([](auto plugin) {
        using Traits = typename decltype(plugin)::Traits;
        SCOPED_TRACE(plugin.kName);
        const Plugin& row = RowOf(plugin.kName);
        yc::PluginLibrary library(row.library_path);
        // The loaded library's descriptor must equal the one built from the traits with no
        // arguments.
        ExpectSameDescriptor(*library.descriptor(), pluginkit::DescriptorOf<Traits>({}));

        // ycfilter's catalogue must list the plug-in exactly once, and its control table must be
        // the traits' own array, compared by address.
        int listed = 0;
        for (const yc::BuiltInFilter& built_in : yc::BuiltInFilters()) {
            if (built_in.name != plugin.kName) continue;
            ++listed;
            EXPECT_EQ(built_in.listed_name, Traits::kListedName);
            EXPECT_EQ(built_in.controls.data(), Traits::kControls.data());
        }
        EXPECT_EQ(listed, 1) << "ycfilter's built-in filters";

        // The same control changes, one after another, through both hosts.
        yc::FilterHost loaded(*library.descriptor(), 3);
        // Three threads for the loaded library and two in process, with pitches 40 and 45 below,
        // so agreement depends on neither.
        yc::FilterHost in_process(std::make_unique<yc::TraitsFilter<Traits>>(), 2);
        const auto input = yc::testing::RandomFrame(37, 21, 11, 800);
        // Step 0 compares the defaults; each later step applies one more of the row's changes to
        // both hosts before comparing.
        for (size_t step = 0; step <= row.changes.size(); ++step) {
            if (step > 0) {
                const Setting& s = row.changes[step - 1];
                for (yc::FilterHost* host : {&loaded, &in_process})
                    s.track ? host->SetTrack(s.index, s.value) : host->SetCheck(s.index, s.value);
            }
            EXPECT_EQ(yc::testing::FilterThroughHost(in_process, input, 37, 21, 45).pixels,
                      yc::testing::FilterThroughHost(loaded, input, 37, 21, 40).pixels)
                << "after " << step << " changes";
        }
    });
}

}  // namespace
