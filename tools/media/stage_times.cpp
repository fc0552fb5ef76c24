/*
 * Holds the process's single set of stage counters and renders them as one summary line, turning
 * each stage's summed nanoseconds into milliseconds per frame.
 */
#include "tools/media/stage_times.h"

#include <cstdio>

namespace yc {

// This is a function-local static, so it is built on first use, with thread-safe initialisation,
// and shared by every thread afterwards.
StageTimes& RunTimes() {
    static StageTimes times;
    return times;
}

std::string StageTimes::Summary(double wall_seconds) const {
    const int64_t n = frames.load();
    // For example, 2e9 ns over 1000 frames gives 2e9 * 1e-6 / 1000 = 2 ms per frame; with no
    // frames every stage shows 0.
    const double per = n > 0 ? 1e-6 / static_cast<double>(n) : 0.0;  // ns in total -> ms per frame
    const int64_t read = read_ns.load(), to_host = to_host_ns.load(), write = write_ns.load(),
                  from_host = from_host_ns.load();
    char at_once[40] = "";
    // The note is added only when several pictures were filtered at once, because the filter's
    // figure then sums overlapping work.
    if (frame_threads.load() > 1)
        std::snprintf(at_once, sizeof at_once, " (%d pictures at once)", frame_threads.load());
    char text[440];
    std::snprintf(text, sizeof text,
                  "%lld frames in %.2f s (%.1f frames/s); busy ms per frame: decode %.2f, to-host %.2f, filter %.2f%s, "
                  "from-host %.2f, encode %.2f",
                  static_cast<long long>(n), wall_seconds,
                  wall_seconds > 0 ? static_cast<double>(n) / wall_seconds : 0.0, static_cast<double>(read) * per,
                  static_cast<double>(to_host) * per, static_cast<double>(filter_ns.load()) * per, at_once,
                  static_cast<double>(from_host) * per, static_cast<double>(write) * per);
    return text;
}

}  // namespace yc
