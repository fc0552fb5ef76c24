#include "tools/pipeline/frame_pipeline.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/pipeline/bounded_queue.h"
#include "tools/pipeline/ordered_lanes.h"
#include "tools/pipeline/stage_times.h"

namespace yc {

namespace {

class FirstError {
public:
    void Record(std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = error;
    }
    void RethrowIfAny() {
        if (error_) std::rethrow_exception(error_);
    }

private:
    std::mutex mutex_;
    std::exception_ptr error_;
};

using Queue = BoundedQueue<StreamItem>;

// Each stage's busy time, added up by the threads that run it.
struct StageClocks {
    std::atomic<int64_t> read_ns{0};
    std::atomic<int64_t> to_host_ns{0};
    std::atomic<int64_t> filter_ns{0};
    std::atomic<int64_t> from_host_ns{0};
    std::atomic<int64_t> write_ns{0};

    StageTimes Totals(int64_t frames, int frame_threads, int to_host_lanes, int from_host_lanes) const {
        StageTimes times;
        times.read_ns = read_ns;
        times.to_host_ns = to_host_ns;
        times.filter_ns = filter_ns;
        times.from_host_ns = from_host_ns;
        times.write_ns = write_ns;
        times.frames = frames;
        times.frame_threads = frame_threads;
        times.to_host_lanes = to_host_lanes;
        times.from_host_lanes = from_host_lanes;
        return times;
    }
};

}  // namespace

StageTimes RunPipeline(StreamSource& source, FrameSink& sink, const FilterStage& filter,
                       const std::function<void()>& frame_done, const std::string& no_frames_error) {
    // decoded -> converted -> filtered -> prepared
    // The encoder's conversion keeps the room of each image it takes until
    // it has ended it, so its queue has room for one image per lane.
    const int from_host_lanes = std::max(1, sink.preparation_lanes());
    std::array<Queue, 4> queues{Queue(kQueuedPictures), Queue(kQueuedWorkingImages),
                                Queue(std::max(kQueuedWorkingImages, static_cast<size_t>(from_host_lanes))),
                                Queue(kQueuedPictures)};
    Queue& decoded = queues[0];
    Queue& converted = queues[1];
    Queue& filtered = queues[2];
    Queue& prepared = queues[3];
    FirstError error;
    StageClocks clocks;
    const int frame_threads = std::max(1, filter.frame_threads);
    OrderedLanes to_host(decoded, converted, source.conversion_lanes());
    OrderedLanes filtering(converted, filtered, frame_threads, filter.choose_frame_threads ? 1 : 0);
    OrderedLanes from_host(filtered, prepared, from_host_lanes, 0, true);
    auto abort_all = [&] {
        for (Queue& queue : queues) queue.Abort();
        for (OrderedLanes* lanes : {&to_host, &filtering, &from_host}) lanes->Abort();
    };
    // One lane of a stage: takes the next item, works on it if it is a
    // picture and hands it on in order (`passed` runs on each picture as it
    // leaves the stage). A stage whose work makes a working image waits for
    // room for its result first (`room`), so that the image is not made only
    // to wait.
    auto lane = [&](OrderedLanes& lanes, int number, Queue* room, const std::function<void(VideoFrame&, int)>& work,
                    const std::function<void(VideoFrame&)>& passed) {
        try {
            uint64_t item_number = 0;
            while (true) {
                if (room && !room->WaitForRoom()) return;
                std::optional<StreamItem> item = lanes.Take(number, item_number);
                if (!item) break;
                if (item->frame) work(*item->frame, number);
                lanes.Worked();
                if (!lanes.Give(item_number, std::move(*item), passed)) return;
            }
            lanes.LaneFinished();
        } catch (...) {
            error.Record(std::current_exception());
            abort_all();
        }
    };

    bool settled = false;  // touched only as pictures leave the conversion, one at a time
    auto convert = [&](VideoFrame& frame, int number) {
        StageTimer timer(clocks.to_host_ns);
        source.Convert(frame, number);
    };
    auto settle = [&](VideoFrame& frame) {
        if (!settled) settled = !filter.settle || filter.settle(frame);
    };
    auto filter_one = [&](VideoFrame& frame, int number) {
        StageTimer timer(clocks.filter_ns);
        filter.filter(frame, number);
    };
    std::atomic<int64_t> frames{0};
    auto clocks_now = [&](int64_t pictures) {
        StageTimes now = clocks.Totals(pictures, 1, to_host.lanes(), from_host.lanes());
        now.wall_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        now.process_cpu_ns = ProcessCpuNs();
        return now;
    };
    StageTimes warmed_up;  // the clocks after the warm-up pictures
    auto filtered_one = [&](VideoFrame&) {
        const int64_t done = ++frames;
        if (frame_done) frame_done();
        if (!filter.choose_frame_threads) return;
        if (done == kWarmUpPictures) warmed_up = clocks_now(0);
        if (done == kWarmUpPictures + kMeasuredPictures)
            filtering.Activate(filter.choose_frame_threads(clocks_now(kMeasuredPictures).Since(warmed_up)));
    };
    auto prepare = [&](VideoFrame& frame, int number) {
        StageTimer timer(clocks.from_host_ns);
        sink.Prepare(frame, number);
    };

    std::vector<std::thread> threads;
    auto join_all = [&] {
        for (std::thread& thread : threads) thread.join();
    };
    std::string starting;
    try {
        starting = "reading";
        threads.emplace_back([&] {
            try {
                while (true) {
                    StreamItem item;
                    {
                        StageTimer timer(clocks.read_ns);
                        if (!source.Next(item)) break;
                    }
                    if (!decoded.Push(std::move(item))) return;
                }
                decoded.Finish();
            } catch (...) {
                // What was read before the failure still goes through, so
                // that an output that cannot be taken back (a pipe) gets
                // every complete picture before the run fails.
                error.Record(std::current_exception());
                decoded.Finish();
            }
        });
        starting = "conversion";
        for (int number = 0; number < to_host.lanes(); ++number)
            threads.emplace_back(lane, std::ref(to_host), number, &converted, convert, settle);
        starting = "encoder conversion";
        for (int number = 0; number < from_host.lanes(); ++number)
            threads.emplace_back(lane, std::ref(from_host), number, nullptr, prepare, nullptr);
        starting = "writing";
        threads.emplace_back([&] {
            try {
                while (std::optional<StreamItem> item = prepared.Pop()) {
                    StageTimer timer(clocks.write_ns);
                    if (item->frame)
                        sink.WriteFrame(*item->frame);
                    else
                        sink.WritePacket(*item->packet);
                }
            } catch (...) {
                error.Record(std::current_exception());
                abort_all();
            }
        });
        // Frame thread 0 runs on this thread, below.
        starting = "filter";
        for (int number = 1; number < frame_threads; ++number)
            threads.emplace_back(lane, std::ref(filtering), number, nullptr, filter_one, filtered_one);
    } catch (const std::system_error& failure) {
        abort_all();
        join_all();
        throw std::runtime_error("cannot start the " + starting + " thread: " + failure.code().message());
    }

    lane(filtering, 0, nullptr, filter_one, filtered_one);
    join_all();
    error.RethrowIfAny();
    if (frames == 0 && !no_frames_error.empty()) throw std::runtime_error(no_frames_error);
    sink.Finish();
    return clocks.Totals(frames, filtering.active(), to_host.lanes(), from_host.lanes());
}

void PrintKeptPartialWarning(const StreamSource& source, const std::string& output) {
    if (const std::string warning = source.warning(); !warning.empty())
        std::fprintf(stderr, "ycfilter: warning: %s; %s holds them (--keep-partial)\n", warning.c_str(),
                     output == "-" ? "standard output" : output.c_str());
}

}  // namespace yc
