// Our host layer: loading, controls, messages, the thread pool, and frames
// through the built plug-in exactly as ycfilter runs them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "frame/plugin_heap.h"
#include "host/context_free_exec.h"
#include "host/filter_host.h"
#include "host/plugin_library.h"
#include "host/shift_jis.h"
#include "host/thread_pool.h"
#include "support/host_frame.h"
#include "support/random_frame.h"
#include "support/velmar_reference.h"
#include "velmar/plugin.h"

namespace yc {
namespace {

// One frame through the host at the given pitch; the padding must survive.
std::vector<PixelYC> Filtered(FilterHost& host, const std::vector<PixelYC>& input, int w, int h, int pitch) {
    // Runs one frame through the host at the given pitch and checks that the padding is untouched;
    // a failure reports the frame size and pitch, and the filtered pixels are returned either way.
    const testing::HostFrameResult result = testing::FilterThroughHost(host, input, w, h, pitch);
    EXPECT_TRUE(result.padding_intact) << w << "x" << h << ", pitch " << pitch;
    return result.pixels;
}

// Both refusals must come as std::runtime_error. The first message must name the missing path. The
// second must say "not a filter plug-in" for a library that loads but lacks the GetFilterTable
// export.
TEST(PluginLibrary, RefusesMissingFilesAndLibrariesWithoutTheExport) {
    try {
        // FAIL is reached only if the constructor returns instead of throwing.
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

#if !defined(_WIN32)
// A private copy is a module of its own: its descriptor, and the one state
// behind it, are not shared with any other load of the same file, so two
// hosts can filter at the same time with different settings. (Loaded the
// editor's way, the same file gives the same module twice.)
TEST(PluginLibrary, PrivateCopiesFilterAtOnceWithStatesOfTheirOwn) {
    // Two ordinary loads of one path give the same descriptor pointer, while each private copy
    // gets a descriptor distinct from the shared one and from the other copy.
    PluginLibrary shared(VELMAR_PLUGIN_PATH);
    PluginLibrary shared_again(VELMAR_PLUGIN_PATH);
    EXPECT_EQ(shared.descriptor(), shared_again.descriptor());
    PluginLibrary first(VELMAR_PLUGIN_PATH, PluginLibrary::LoadAs::PrivateCopy);
    PluginLibrary second(VELMAR_PLUGIN_PATH, PluginLibrary::LoadAs::PrivateCopy);
    EXPECT_NE(first.descriptor(), shared.descriptor());
    EXPECT_NE(first.descriptor(), second.descriptor());

    // The expected frames come from the reference model before any thread starts, so the threads
    // only read `input` and each writes nothing but its own Run.
    const auto input = testing::RandomFrame(40, 24, 5);
    struct Run {
        PluginLibrary& library;
        int strength, radius;
        std::vector<PixelYC> want;
        std::vector<std::vector<PixelYC>> got;
    };
    // The runs differ in both strength (40 against 100) and radius (5 against 2), so a state
    // shared between the copies would make at least one run miss its model.
    Run runs[] = {{first, 40, 5, {}, {}}, {second, 100, 2, {}, {}}};
    for (Run& run : runs)
        run.want = testing::ModelVelmarFrame(testing::Planes::FromPixels(input, 40, 24),
                                             velmar::DiffTableSettings{0, run.strength, 100, run.radius, 1, 100}, 1)
                       .image.ToPixels();
    std::vector<std::thread> threads;
    for (Run& run : runs) {
        threads.emplace_back([&run, &input] {
            // Each thread owns a 2-worker host on its own copy's descriptor and filters 30 frames
            // at pitch 64 against a width of 40.
            FilterHost host(*run.library.descriptor(), 2);
            host.SetTrack(velmar::kRadius, run.radius);
            host.SetTrack(velmar::kStrength, run.strength);
            for (int frame = 0; frame < 30; ++frame)
                run.got.push_back(testing::FilterThroughHost(host, input, 40, 24, 64).pixels);
        });
    }
    // Joining before any check guarantees every run.got is complete and no longer written.
    for (std::thread& thread : threads) thread.join();
    for (const Run& run : runs) {
        // ASSERT stops here if a thread produced fewer frames, before the loop indexes them.
        ASSERT_EQ(run.got.size(), 30u);
        for (size_t frame = 0; frame < run.got.size(); ++frame)
            EXPECT_EQ(run.got[frame], run.want) << "strength " << run.strength << ", frame " << frame;
    }
}

#if defined(__linux__)
// Private copies come from memory files: a temporary directory that does not
// exist, or cannot be written, changes nothing, and nothing is left in it.
TEST(PluginLibrary, PrivateCopiesNeedNoTemporaryDirectory) {
    // The scratch directory is recreated empty, so the later is_empty check sees only what the
    // private loads leave in it.
    const std::filesystem::path writable = std::filesystem::temp_directory_path() / "ycfilter-host-test-tmp";
    std::filesystem::remove_all(writable);
    std::filesystem::create_directory(writable);
    // TMPDIR is saved so it can be restored after the loop; if it was unset, the restore unsets it
    // again.
    const std::string saved = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
    // The three TMPDIR values are a path that does not exist, /proc, and the writable scratch
    // directory.
    const std::string tmpdirs[] = {"/nonexistent/ycfilter-tmp", "/proc", writable.string()};
    const auto input = testing::RandomFrame(24, 16, 9);
    // With settings strength 100 and radius 3, the model gives the same frame as a host left at
    // its defaults (compare model(100, 3) below).
    const auto want = testing::ModelVelmarFrame(testing::Planes::FromPixels(input, 24, 16),
                                                velmar::DiffTableSettings{0, 100, 100, 3, 1, 100}, 1)
                          .image.ToPixels();
    for (const std::string& tmpdir : tmpdirs) {
        setenv("TMPDIR", tmpdir.c_str(), 1);
        {
            PluginLibrary first(VELMAR_PLUGIN_PATH, PluginLibrary::LoadAs::PrivateCopy);
            PluginLibrary second(VELMAR_PLUGIN_PATH, PluginLibrary::LoadAs::PrivateCopy);
            EXPECT_NE(first.descriptor(), second.descriptor()) << tmpdir;
            FilterHost host(*second.descriptor(), 2);
            EXPECT_EQ(testing::FilterThroughHost(host, input, 24, 16, 32).pixels, want) << tmpdir;
        }
        EXPECT_TRUE(std::filesystem::is_empty(writable)) << "left behind in " << tmpdir;
    }
    if (saved.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", saved.c_str(), 1);
    std::filesystem::remove_all(writable);
}
#endif

// Even on the copying path, a missing file must give an error naming the requested path.
TEST(PluginLibrary, PrivateCopyOfAMissingFileSaysWhich) {
    try {
        PluginLibrary missing("/nonexistent/velmar.so", PluginLibrary::LoadAs::PrivateCopy);
        FAIL() << "loaded a missing file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/velmar.so"), std::string::npos) << e.what();
    }
}
#endif

// Each host's ExecMultiThread is a function of its own that reaches that
// host's executor, whichever thread calls it; a freed slot serves the next
// host.
int CountingRun(void* context, WorkerFn worker, void* param1, void* param2) {
    // The context is this executor's call counter. The worker runs once as index 0 of 1, and the
    // executor reports 1.
    ++*static_cast<int*>(context);
    worker(0, 1, param1, param2);
    return 1;
}

// The worker ignores its index and count and increments the int behind param1, so `work` counts
// every call that reached a worker.
void FRAME_CDECL AddIndex(int, int, void* param1, void*) { ++*static_cast<int*>(param1); }

TEST(ContextFreeExec, EachSlotReachesItsOwnExecutor) {
    int calls[2] = {0, 0};
    int work = 0;
    // `first` lives for the whole test, while `second` is scoped so that its slot is freed halfway
    // through.
    ContextFreeExec first(pluginkit::Executor{CountingRun, &calls[0]});
    ExecMultiThreadFn freed = nullptr;
    {
        ContextFreeExec second(pluginkit::Executor{CountingRun, &calls[1]});
        EXPECT_NE(first.function(), second.function());
        // Called from another thread, second's function still reaches calls[1], so the function
        // itself carries the route to its executor.
        std::thread other([&] { EXPECT_EQ(second.function()(AddIndex, &work, nullptr), 1); });
        other.join();
        EXPECT_EQ(first.function()(AddIndex, &work, nullptr), 1);
        // A null worker returns 0 without reaching the executor: calls[0] ends at 1, not 2.
        EXPECT_EQ(first.function()(nullptr, &work, nullptr), 0);
        // The pointer is kept after `second` is destroyed only for comparison; it is called again
        // only through `third`.
        freed = second.function();
    }
    // Tally: each executor ran once, and AddIndex incremented `work` twice.
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], 1);
    EXPECT_EQ(work, 2);
    // Built after `second` was freed, `third` gets the same function pointer, which now leads to
    // third's executor, so calls[1] rises to 2.
    ContextFreeExec third(pluginkit::Executor{CountingRun, &calls[1]});
    EXPECT_EQ(third.function(), freed);
    EXPECT_EQ(third.function()(AddIndex, &work, nullptr), 1);
    EXPECT_EQ(calls[1], 2);
}

// A plain ASCII label passes through unchanged, and a lone byte the decoder cannot complete must
// throw instead of producing text.
TEST(ShiftJis, DecodesLabelsAndRejectsBrokenBytes) {
    EXPECT_EQ(ShiftJisToUtf8("\x94\xcd\x88\xcd"), "範囲");
    EXPECT_EQ(ShiftJisToUtf8("useExp"), "useExp");
    EXPECT_THROW(ShiftJisToUtf8("\x82"), std::runtime_error);
}

// Radius 6 and 0 lie outside the 1..5 range quoted below. Track indices 5 and -1 and check index 2
// are out of range, and check values 2 and -1 are refused as well.
TEST(FilterHost, RefusesValuesOutsideTheDeclaredRangeWithoutPassingThemOn) {
    FilterHost host(*velmar::GetFilterTable(), 1);
    struct Case {
        bool track;
        int index;
        int32_t value;
    };
    for (const Case& c :
         {Case{true, velmar::kRadius, 6}, Case{true, velmar::kRadius, 0}, Case{true, velmar::kThreshold, 241},
          Case{true, velmar::kStrength, -1}, Case{true, 5, 1}, Case{true, -1, 1}, Case{false, velmar::kGuided, 2},
          Case{false, velmar::kUseExp, -1}, Case{false, 2, 1}}) {
        EXPECT_THROW(c.track ? host.SetTrack(c.index, c.value) : host.SetCheck(c.index, c.value), HostError)
            << c.index << "=" << c.value;
    }
    // After every refusal the controls still hold 3, 100 and 0, so no refused value was stored.
    EXPECT_EQ(host.track(velmar::kRadius), 3);
    EXPECT_EQ(host.track(velmar::kThreshold), 100);
    EXPECT_EQ(host.check(velmar::kGuided), 0);
    try {
        host.SetTrack(velmar::kRadius, 9);
    } catch (const HostError& e) {
        // The message gives the value, the label decoded to UTF-8 and the declared range.
        EXPECT_STREQ(e.what(), "value 9 for \"範囲\" is outside its range 1..5");
    }
}

// A hand-built descriptor with kFlagRadioChecks and two checks, where A starts on and B off.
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
    // After each call exactly one check is on: clearing A turns B on, setting A clears B, and
    // setting B clears A.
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
    // An allocation inside the plug-in's heap is made to fail, so the frame must end in a
    // HostError naming the frame size and the cause.
    pluginkit::FailHeapAllocationAt(1);
    try {
        host.ProcessFrame(image);
        FAIL() << "a failed frame was reported as success";
    } catch (const HostError& e) {
        EXPECT_STREQ(e.what(), "Ostrel could not filter a 12x9 frame (the plug-in is out of memory)");
    }
    // The image read back after the failure must equal the input, so a failed frame writes
    // nothing.
    std::vector<PixelYC> out(input.size());
    image.StorePacked(out.data());
    EXPECT_EQ(out, input);
    host.ProcessFrame(image);  // the next frame recovers
    image.StorePacked(out.data());
    // The random input differs once filtered, which shows this second frame really ran.
    EXPECT_NE(out, input);
}

TEST(ThreadPool, RunsTheWorkerOnceOnEveryThreadAndWaitsForAll) {
    // Pool sizes 1, 2, 3 and 8, with 200 rounds each, give a Run that returns early many chances
    // to show.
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
            // The checks follow Run at once: all n workers have finished, every index 0..n-1
            // appears once on n distinct threads, each sees count n, and param2 arrives unchanged.
            pool.Run(
                [](int index, int count, void* param1, void* param2) {
                    auto& r = *static_cast<Record*>(param1);
                    // The yield delays each worker so that a Run which did not wait would see
                    // finished below n.
                    std::this_thread::yield();
                    // Workers run at the same time and share the containers, so each insertion is
                    // made under the lock.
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
    // The first frame uses the defaults, which the model reproduces with strength 100 and radius
    // 3.
    EXPECT_EQ(Filtered(host, input, 24, 16, 32), model(100, 3));
    host.SetTrack(velmar::kRadius, 5);
    host.SetTrack(velmar::kStrength, 40);
    EXPECT_EQ(Filtered(host, input, 24, 16, 32), model(40, 5));
    // Deactivating and reactivating keeps the settings: strength 40 survives alongside the new
    // radius 2, and pitch 24 equals the width, so the rows carry no padding.
    host.SetActive(false);
    host.SetActive(true);
    host.SetTrack(velmar::kRadius, 2);
    EXPECT_EQ(Filtered(host, input, 24, 16, 24), model(40, 2));
}

}  // namespace
}  // namespace yc

namespace yc {
namespace {

// Its name, labels and defaults are checked with the smoother's in
// plugin_contract_test.cpp.
TEST(BuiltTessolve, KeepsItsRadioPairOppositeAndRefusesValuesOutOfRange) {
    // The built plug-in loaded from its file keeps checks 0 and 1 opposite, and refuses 65 on
    // track 0 as outside its declared range.
    PluginLibrary library(TESSOLVE_PLUGIN_PATH);
    FilterHost host(*library.descriptor(), 2);
    host.SetCheck(0, 0);
    EXPECT_EQ(host.check(1), 1);
    host.SetCheck(0, 1);
    EXPECT_EQ(host.check(1), 0);
    EXPECT_THROW(host.SetTrack(0, 65), HostError);
}

}  // namespace
}  // namespace yc
