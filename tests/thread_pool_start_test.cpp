// The thread pool when the system cannot give it all its threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>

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

}  // namespace
}  // namespace yc
