// How many threads filter a frame when the user does not say: one per core
// for large frames, fewer for small ones, where waking threads costs more
// than the work they share.
#pragma once

#include <cstdint>

namespace yc {

// About 32K pixels per thread: 160x120 runs on one thread, 320x240 on two,
// 640x360 on seven, 720p and above on every core.
constexpr int64_t kPixelsPerFilterThread = 32768;

int DefaultFilterThreads(int64_t width, int64_t height);

}  // namespace yc
