// Where a run's time goes: the busy time of each stage of the frame
// pipeline, summed over the run, for --stats. The pipeline measures its
// stages and hands the totals back when the run ends.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace yc {

struct StageTimes {
    int64_t read_ns = 0;       // demuxing and decoding
    int64_t to_host_ns = 0;    // source pictures to the working image
    int64_t filter_ns = 0;     // the plug-in
    int64_t from_host_ns = 0;  // the working image to the output's pictures
    int64_t write_ns = 0;      // encoding and muxing
    int64_t frames = 0;
    int frame_threads = 1;  // pictures filtered at once: the filter's time is theirs added up
    int to_host_lanes = 1;  // pictures converted at once, each way: their times added up too
    int from_host_lanes = 1;
    // The wall time and the whole process's processor time over the same
    // span, where the pipeline measured them (for the frame threads' choice).
    int64_t wall_ns = 0;
    int64_t process_cpu_ns = 0;

    // The busy times added since `earlier` (frames, threads and lanes as here).
    StageTimes Since(const StageTimes& earlier) const;
    // The busy time per picture of the slowest stage but the filter, each
    // stage's time shared by the pictures it works on at once; 0 without
    // pictures.
    double SlowestOtherStageNs() const;
    // One line: frames, wall time, rate, and each stage's busy time per frame.
    std::string Summary(double wall_seconds) const;
};

// The processor time this process has used so far, every thread's.
int64_t ProcessCpuNs();

// Adds the time from construction to destruction to a counter, which
// several threads may share.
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
