#include "tools/pipeline/stage_times.h"

#include <cstdio>

namespace yc {

std::string StageTimes::Summary(double wall_seconds) const {
    const int64_t n = frames;
    const double per = n > 0 ? 1e-6 / static_cast<double>(n) : 0.0;  // ns in total -> ms per frame
    char at_once[40] = "";
    if (frame_threads > 1) std::snprintf(at_once, sizeof at_once, " (%d pictures at once)", frame_threads);
    char text[440];
    std::snprintf(text, sizeof text,
                  "%lld frames in %.2f s (%.1f frames/s); busy ms per frame: decode %.2f, to-host %.2f, filter %.2f%s, "
                  "from-host %.2f, encode %.2f",
                  static_cast<long long>(n), wall_seconds,
                  wall_seconds > 0 ? static_cast<double>(n) / wall_seconds : 0.0, static_cast<double>(read_ns) * per,
                  static_cast<double>(to_host_ns) * per, static_cast<double>(filter_ns) * per, at_once,
                  static_cast<double>(from_host_ns) * per, static_cast<double>(write_ns) * per);
    return text;
}

}  // namespace yc
