// The thread pool when the system cannot give it all its threads, and its
// calls back to back or with pauses long enough for its threads to sleep.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/thread_pool.h"

namespace yc {
namespace {

// Shared with the starter below, which is a plain function pointer.
std::atomic<int> g_fail_at{0};
std::atomic<int> g_started{0};
std::atomic<int> g_finished{0};

// Starts threads as the pool would, except the one at g_fail_at, which fails
// as std::thread does when the system is out of threads.
std::thread FailingStarter(int index, std::function<void()> body) {
    if (index == g_fail_at) throw std::system_error(EAGAIN, std::generic_category(), "thread");
    ++g_started;
    return std::thread([body = std::move(body)] {
        body();
        ++g_finished;
    });
}

struct StartCase {
    int threads;
    int fail_at;  // pool index of the thread that cannot start
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << "thread " << c.fail_at << " of " << c.threads; }

class ThreadPoolStart : public ::testing::TestWithParam<StartCase> {};

// The pool throws one clear error, and the threads it had started have
// finished before the constructor returns (a hang or std::terminate would
// fail the test).
TEST_P(ThreadPoolStart, FailureStopsTheStartedThreadsAndSaysWhich) {
    const StartCase c = GetParam();
    g_fail_at = c.fail_at;
    g_started = 0;
    g_finished = 0;
    try {
        ThreadPool pool(c.threads, nullptr, FailingStarter);
        FAIL() << "the pool started without thread " << c.fail_at;
    } catch (const std::runtime_error& error) {
        const std::string expected = "cannot start filter thread " + std::to_string(c.fail_at + 1) + " of " +
                                     std::to_string(c.threads) + ": " +
                                     std::system_error(EAGAIN, std::generic_category()).code().message();
        EXPECT_EQ(error.what(), expected);
    }
    EXPECT_EQ(g_started.load(), c.fail_at - 1);
    EXPECT_EQ(g_finished.load(), g_started.load()) << "started threads still running";
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadPoolStart,
                         ::testing::Values(StartCase{2, 1}, StartCase{8, 4}, StartCase{8, 7}, StartCase{16, 1}));

// With every thread started the injected starter runs a working pool.
TEST(ThreadPoolStarter, ThatSucceedsGivesAWorkingPool) {
    g_fail_at = 0;
    g_started = 0;
    g_finished = 0;
    {
        ThreadPool pool(4, nullptr, FailingStarter);
        std::atomic<int> calls{0};
        pool.Run([](int, int, void* calls_ptr, void*) { ++*static_cast<std::atomic<int>*>(calls_ptr); }, &calls,
                 nullptr);
        EXPECT_EQ(calls.load(), 4);
    }
    EXPECT_EQ(g_started.load(), 3);
    EXPECT_EQ(g_finished.load(), 3);
}

// What the workers of one call leave: each thread's index, count and
// parameters as it saw them, and the call it last served.
struct CallRecord {
    std::vector<int> call_of_thread;  // written by thread i only
    std::vector<int> count_seen;
    std::vector<std::thread::id> thread_of_index;
    std::atomic<int> entries{0};
};

struct CallParams {
    CallRecord* record;
    int call;
    std::chrono::microseconds slow;  // how long threads other than 0 work
};

void FRAME_CDECL RecordCall(int index, int count, void* record_ptr, void* params_ptr) {
    auto& record = *static_cast<CallRecord*>(record_ptr);
    const auto& params = *static_cast<const CallParams*>(params_ptr);
    if (index != 0 && params.slow.count() > 0) std::this_thread::sleep_for(params.slow);
    const auto i = static_cast<size_t>(index);
    record.call_of_thread[i] = params.call;
    record.count_seen[i] = count;
    record.thread_of_index[i] = std::this_thread::get_id();
    ++record.entries;
}

struct RunCase {
    int threads;
    int calls;
    std::chrono::microseconds gap;   // between two calls: past the spin, the threads sleep
    std::chrono::microseconds slow;  // threads 1.. work this long: the caller sleeps
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.threads << " threads, " << c.calls << " calls, gap " << c.gap.count() << " us, slow " << c.slow.count()
        << " us";
}

class ThreadPoolRun : public ::testing::TestWithParam<RunCase> {};

// Every call runs every index once, each on its own thread and index 0 on
// the caller's, and returns only after all of them have written their part.
TEST_P(ThreadPoolRun, RunsEachIndexOnceAndReturnsAfterAll) {
    const RunCase c = GetParam();
    const auto n = static_cast<size_t>(c.threads);
    CallRecord record;
    record.call_of_thread.assign(n, -1);
    record.count_seen.assign(n, 0);
    record.thread_of_index.assign(n, std::thread::id());
    std::vector<std::thread::id> first_threads;
    {
        ThreadPool pool(c.threads);
        for (int call = 0; call < c.calls; ++call) {
            CallParams params{&record, call, c.slow};
            pool.Run(RecordCall, &record, &params);
            ASSERT_EQ(record.entries.load(), (call + 1) * c.threads) << "call " << call;
            for (size_t i = 0; i < n; ++i) {
                ASSERT_EQ(record.call_of_thread[i], call) << "thread " << i << " in call " << call;
                ASSERT_EQ(record.count_seen[i], c.threads) << "thread " << i << " in call " << call;
            }
            ASSERT_EQ(record.thread_of_index[0], std::this_thread::get_id()) << "call " << call;
            if (call == 0) first_threads = record.thread_of_index;
            // The pool keeps its threads, each on its own index.
            ASSERT_EQ(record.thread_of_index, first_threads) << "call " << call;
            if (c.gap.count() > 0) std::this_thread::sleep_for(c.gap);
        }
    }
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) EXPECT_NE(first_threads[i], first_threads[j]) << i << " and " << j;
}

using std::chrono::microseconds;
INSTANTIATE_TEST_SUITE_P(Table, ThreadPoolRun,
                         ::testing::Values(RunCase{1, 50, microseconds{0}, microseconds{0}},
                                           RunCase{2, 2000, microseconds{0}, microseconds{0}},
                                           RunCase{8, 2000, microseconds{0}, microseconds{0}},
                                           RunCase{8, 100, microseconds{500}, microseconds{0}},
                                           RunCase{8, 100, microseconds{0}, microseconds{300}},
                                           RunCase{16, 200, microseconds{40}, microseconds{20}},
                                           RunCase{3, 300, microseconds{15}, microseconds{15}}));

// A pool destroyed right after a call, while its threads may still be
// looking for the next one, or long after, when they sleep, stops at once.
TEST(ThreadPoolStop, StopsWhetherItsThreadsSpinOrSleep) {
    for (const microseconds wait : {microseconds{0}, microseconds{2000}}) {
        for (int round = 0; round < 20; ++round) {
            std::atomic<int> calls{0};
            {
                ThreadPool pool(8);
                pool.Run([](int, int, void* calls_ptr, void*) { ++*static_cast<std::atomic<int>*>(calls_ptr); }, &calls,
                         nullptr);
                std::this_thread::sleep_for(wait);
            }
            ASSERT_EQ(calls.load(), 8) << "wait " << wait.count() << " us, round " << round;
        }
    }
}

}  // namespace
}  // namespace yc
