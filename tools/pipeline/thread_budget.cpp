#include "tools/pipeline/thread_budget.h"

#include <algorithm>

#include "host/filter_threads.h"

namespace yc {

ThreadShares ShareThreads(const ThreadRequest& request, int64_t width, int64_t height) {
    ThreadShares shares;
    shares.budget = request.threads > 0 ? request.threads : DefaultFilterThreads(width, height);
    if (request.frame_threads > 0) {
        shares.frame_threads = request.frame_threads;
    } else if (shares.budget >= 2 * kAutomaticFrameThreads) {
        shares.frame_threads = kAutomaticFrameThreads;
        shares.frame_threads_chosen = true;
    }
    shares.filter = std::max(1, shares.budget / shares.frame_threads);
    // Each conversion works on two pictures at once, on half the threads
    // each: measured at 1080p and 4K, as fast as one picture on every thread
    // or faster, where two pictures on one thread each fall behind. Above
    // kMostPixelsForLanes the memory of a second lane outweighs its speed.
    shares.conversion_lanes = width * height <= kMostPixelsForLanes ? std::min(kConversionLanes, shares.budget) : 1;
    shares.conversion = std::max(1, shares.budget / shares.conversion_lanes);
    shares.encoder = request.threads > 0 ? request.threads : 0;
    return shares;
}

}  // namespace yc
