/*
 * Picks a default thread count for filtering from a frame's pixel count.
 */
#include "host/filter_threads.h"

#include <algorithm>
#include <thread>

namespace yc {

int DefaultFilterThreads(int64_t width, int64_t height) {
    const int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    // For 640x360, 230400 / 32768 = 7, capped at the core count. A reported 0 cores counts as 1.
    return static_cast<int>(std::clamp<int64_t>(width * height / kPixelsPerFilterThread, 1, cores));
}

}  // namespace yc
