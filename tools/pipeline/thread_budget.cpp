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
    // Each conversion works on whole pictures, one per thread: two at once
    // keep up with the filter at 100 frames per second in 1080p and 25 in
    // 4K, and no thread waits inside a picture for the others.
    shares.conversion_lanes = std::min(kConversionLanes, shares.budget);
    shares.conversion = 1;
    shares.encoder = request.threads > 0 ? request.threads : 0;
    return shares;
}

}  // namespace yc
