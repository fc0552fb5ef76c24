/*
 * ProcessCpuNs asks the platform for the processor time of every thread in the process. StageTimes
 * holds totals in nanoseconds: Since subtracts an earlier snapshot, SlowestOtherStageNs finds the
 * slowest stage apart from the filter, and Summary prints each stage in milliseconds per frame.
 */
#include "tools/pipeline/stage_times.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#if defined(_WIN32)
#include <windows.h>
#endif
#include <string>

namespace yc {

int64_t ProcessCpuNs() {
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    // Returns 0 when the time cannot be read.
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto ticks = [](const FILETIME& time) {
        return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    // FILETIME counts 100 ns ticks, and kernel and user time are added together.
    return (ticks(kernel) + ticks(user)) * 100;  // 100 ns ticks
#else
    timespec now{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) return 0;
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
#endif
}

StageTimes StageTimes::Since(const StageTimes& earlier) const {
    // Frames, threads and lanes are copied unchanged; only the times are subtracted.
    StageTimes since = *this;
    since.wall_ns -= earlier.wall_ns;
    since.process_cpu_ns -= earlier.process_cpu_ns;
    since.read_ns -= earlier.read_ns;
    since.to_host_ns -= earlier.to_host_ns;
    since.filter_ns -= earlier.filter_ns;
    since.from_host_ns -= earlier.from_host_ns;
    since.write_ns -= earlier.write_ns;
    return since;
}

double StageTimes::SlowestOtherStageNs() const {
    // Zero frames give 0 rather than a division by zero.
    if (frames <= 0) return 0.0;
    const double slowest =
        std::max({static_cast<double>(read_ns), static_cast<double>(to_host_ns) / std::max(1, to_host_lanes),
                  static_cast<double>(from_host_ns) / std::max(1, from_host_lanes), static_cast<double>(write_ns)});
    return slowest / static_cast<double>(frames);
}

std::string StageTimes::Summary(double wall_seconds) const {
    const int64_t n = frames;
    // For example, 2e9 ns over 100 frames gives 20 ms per frame.
    const double per = n > 0 ? 1e-6 / static_cast<double>(n) : 0.0;  // ns in total -> ms per frame
    auto at_once = [](int count) {
        return count > 1 ? " (" + std::to_string(count) + " pictures at once)" : std::string();
    };
    // snprintf cuts a longer line to fit the buffer.
    char text[520];
    std::snprintf(
        text, sizeof text,
        "%lld frames in %.2f s (%.1f frames/s); busy ms per frame: decode %.2f, to-host %.2f%s, filter "
        "%.2f%s, from-host %.2f%s, encode %.2f",
        static_cast<long long>(n), wall_seconds, wall_seconds > 0 ? static_cast<double>(n) / wall_seconds : 0.0,
        static_cast<double>(read_ns) * per, static_cast<double>(to_host_ns) * per, at_once(to_host_lanes).c_str(),
        static_cast<double>(filter_ns) * per, at_once(frame_threads).c_str(), static_cast<double>(from_host_ns) * per,
        at_once(from_host_lanes).c_str(), static_cast<double>(write_ns) * per);
    return text;
}

}  // namespace yc
