// Where a run's time goes: the busy time of each stage of the frame
// pipeline, summed over the run, for --stats. The stages run on different
// threads, so the counters are atomic; a run is one per process.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace yc {

struct StageTimes {
    std::atomic<int64_t> read_ns{0};       // demuxing and decoding
    std::atomic<int64_t> to_host_ns{0};    // source pictures to the working image
    std::atomic<int64_t> filter_ns{0};     // the plug-in
    std::atomic<int64_t> from_host_ns{0};  // the working image to the output's pictures
    std::atomic<int64_t> write_ns{0};      // encoding and muxing
    std::atomic<int64_t> frames{0};
    std::atomic<int> frame_threads{1};  // pictures filtered at once: the filter's time is theirs added up

    // One line: frames, wall time, rate, and each stage's busy time per frame.
    std::string Summary(double wall_seconds) const;
};

// The counters of this process's run.
StageTimes& RunTimes();

// Adds the time from construction to destruction to a counter.
class StageTimer {
public:
    explicit StageTimer(std::atomic<int64_t>& counter) : counter_(counter), start_(std::chrono::steady_clock::now()) {}
    ~StageTimer() {
        counter_ +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count();
    }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

private:
    std::atomic<int64_t>& counter_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace yc
