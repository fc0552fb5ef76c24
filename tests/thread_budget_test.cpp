// The run's threads are shared out in one place: --threads is the budget
// the filter instances divide among themselves (never below one thread
// each) and no conversion (its pictures at once times threads each) or
// encoder exceeds; without it the frame size decides, and the encoder
// chooses for itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tools/pipeline/thread_budget.h"

namespace yc {
namespace {

struct ShareCase {
    ThreadRequest request;
    int64_t width, height;
    ThreadShares expected;
};

TEST(ThreadBudget, SharesForSizesAndOptions) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // 1920x1080 is 63 filter threads' worth of pixels: one per core.
    const int hd = std::min(63, cores);
    const int lanes = std::min(2, hd);
    const ShareCase cases[] = {
        // The encoder chooses its own threads unless --threads is given; each
        // conversion works on two pictures at once, on half the threads each,
        // where the budget has two threads.
        {{0, 1}, 160, 120, {1, 1, 1, 1, 1, 0}},          // small frames: one thread for everything
        {{0, 0}, 160, 120, {1, 1, 1, 1, 1, 0}},          // frame threads chosen on the way: one thread has one
        {{4, 0}, 1920, 1080, {4, 2, 2, 2, 2, 4, true}},  // two instances of two threads, the first alone at first
        {{3, 0}, 1920, 1080, {3, 1, 3, 2, 1, 3}},        // too few threads to share: one instance
        {{0, 1}, 1920, 1080, {hd, 1, hd, lanes, hd / lanes, 0}},  // large frames: by the cores
        {{4, 1}, 1920, 1080, {4, 1, 4, 2, 2, 4}},                 // --threads is the budget, whatever the size
        {{4, 1}, 16, 16, {4, 1, 4, 2, 2, 4}},                     //   and for small frames too
        {{8, 2}, 640, 360, {8, 2, 4, 2, 4, 8}},                   // two instances share eight
        {{4, 3}, 640, 360, {4, 3, 1, 2, 2, 4}},                   // three share four: one each, rounded down
        {{2, 4}, 640, 360, {2, 4, 1, 2, 1, 2}},                   // more instances than threads: still one each
        {{0, 2}, 160, 120, {1, 2, 1, 1, 1, 0}},                   // frame threads on a small frame
        {{1, 1}, 3840, 2160, {1, 1, 1, 1, 1, 1}},                 // one thread: the encoder and the conversions too
        {{8, 1}, 3840, 2160, {8, 1, 8, 1, 8, 8}},                 // 4K: one picture at a time on all threads
        {{8, 1}, 2560, 1440, {8, 1, 8, 2, 4, 8}},                 //   1440p still two
    };
    for (const ShareCase& c : cases) {
        const ThreadShares shares = ShareThreads(c.request, c.width, c.height);
        SCOPED_TRACE("--threads " + std::to_string(c.request.threads) + " --frame-threads " +
                     std::to_string(c.request.frame_threads) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        EXPECT_EQ(shares.budget, c.expected.budget);
        EXPECT_EQ(shares.frame_threads, c.expected.frame_threads);
        EXPECT_EQ(shares.filter, c.expected.filter);
        EXPECT_EQ(shares.frame_threads_chosen, c.expected.frame_threads_chosen);
        EXPECT_EQ(shares.conversion_lanes, c.expected.conversion_lanes);
        EXPECT_EQ(shares.conversion, c.expected.conversion);
        EXPECT_LE(shares.conversion_lanes * shares.conversion, shares.budget) << "a conversion over the budget";
        EXPECT_EQ(shares.encoder, c.expected.encoder);
    }
}

}  // namespace
}  // namespace yc
