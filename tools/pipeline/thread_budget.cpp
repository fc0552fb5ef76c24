#include "tools/pipeline/thread_budget.h"

#include <algorithm>

#include "host/filter_threads.h"

namespace yc {

ThreadShares ShareThreads(const ThreadRequest& request, int64_t width, int64_t height) {
    ThreadShares shares;
    shares.budget = request.threads > 0 ? request.threads : DefaultFilterThreads(width, height);
    shares.frame_threads = std::max(1, request.frame_threads);
    shares.filter = std::max(1, shares.budget / shares.frame_threads);
    shares.conversion = shares.budget;
    shares.encoder = request.threads > 0 ? request.threads : 0;
    return shares;
}

}  // namespace yc
