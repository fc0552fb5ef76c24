#include "tools/pipeline/frame_pipeline.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/pipeline/bounded_queue.h"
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

// Where the frame threads of the filter stage take their items and hand them on.
// Items are numbered as they are taken; each is passed on once every item
// before it has been, so the output keeps the input's order. No more items
// than there are frame threads are here at once, filtered or waiting for
// an earlier one: a frame thread that finished ahead of a slow one waits
// for it instead of taking yet another picture.
class FrameThreadOrder {
public:
    FrameThreadOrder(Queue& in, Queue& out, int frame_threads)
        : in_(in), out_(out), limit_(static_cast<uint64_t>(frame_threads)) {}

    // The next item and its number, or nothing at the end of the stream or
    // once the pipeline is aborted.
    std::optional<StreamItem> Take(uint64_t& number) {
        std::lock_guard lock(take_mutex_);
        {
            std::unique_lock waiting(waiting_mutex_);
            room_.wait(waiting, [&] { return aborted_ || taken_ - passed_ < limit_; });
            if (aborted_) return std::nullopt;
        }
        std::optional<StreamItem> item = in_.Pop();
        number = taken_++;
        return item;
    }

    // Wakes the frame threads waiting in Take.
    void Abort() {
        std::lock_guard lock(waiting_mutex_);
        aborted_ = true;
        room_.notify_all();
    }

    // Hands item `number` on, with every waiting item that may follow it;
    // `passed` runs on each picture as it leaves, in order. False once the
    // pipeline is aborted.
    template <typename Passed>
    bool Give(uint64_t number, StreamItem item, Passed&& passed) {
        {
            std::lock_guard lock(waiting_mutex_);
            waiting_.emplace(number, std::move(item));
        }
        // One frame thread at a time passes items on, so they leave in order.
        std::lock_guard pass_lock(pass_mutex_);
        while (true) {
            StreamItem next;
            {
                std::lock_guard lock(waiting_mutex_);
                const auto found = waiting_.find(passed_);
                if (found == waiting_.end()) return true;
                next = std::move(found->second);
                waiting_.erase(found);
                ++passed_;
                room_.notify_one();
            }
            if (next.frame) passed();
            if (!out_.Push(std::move(next))) return false;
        }
    }

private:
    Queue& in_;
    Queue& out_;
    const uint64_t limit_;
    std::mutex take_mutex_;
    uint64_t taken_ = 0;  // guarded by take_mutex_
    std::mutex waiting_mutex_;
    std::condition_variable room_;
    std::map<uint64_t, StreamItem> waiting_;
    uint64_t passed_ = 0;   // guarded by waiting_mutex_
    bool aborted_ = false;  // guarded by waiting_mutex_
    std::mutex pass_mutex_;
};

// Each stage's busy time, added up by the threads that run it.
struct StageClocks {
    std::atomic<int64_t> read_ns{0};
    std::atomic<int64_t> to_host_ns{0};
    std::atomic<int64_t> filter_ns{0};
    std::atomic<int64_t> from_host_ns{0};
    std::atomic<int64_t> write_ns{0};

    StageTimes Totals(int64_t frames, int frame_threads) const {
        StageTimes times;
        times.read_ns = read_ns;
        times.to_host_ns = to_host_ns;
        times.filter_ns = filter_ns;
        times.from_host_ns = from_host_ns;
        times.write_ns = write_ns;
        times.frames = frames;
        times.frame_threads = frame_threads;
        return times;
    }
};

}  // namespace

StageTimes RunPipeline(StreamSource& source, FrameSink& sink, const FilterStage& filter,
                       const std::function<void()>& frame_done, const std::string& no_frames_error) {
    // decoded -> converted -> filtered -> prepared
    std::array<Queue, 4> queues{Queue(kQueuedPictures), Queue(kQueuedWorkingImages), Queue(kQueuedWorkingImages),
                                Queue(kQueuedPictures)};
    Queue& decoded = queues[0];
    Queue& converted = queues[1];
    Queue& filtered = queues[2];
    Queue& prepared = queues[3];
    FirstError error;
    StageClocks clocks;
    const int frame_threads = std::max(1, filter.frame_threads);
    FrameThreadOrder order(converted, filtered, frame_threads);
    auto abort_all = [&] {
        for (Queue& queue : queues) queue.Abort();
        order.Abort();
    };
    // A stage between two queues: `work` on every picture, packets passed on.
    // A stage whose work makes a working image waits for room for it first
    // (`room_first`), so that the image is not made only to wait. A stage
    // whose work ends a working image keeps the image's room in its input
    // queue until then (`room_until_done`), so that the image waiting in
    // the queue and the one being worked on are not two.
    auto stage = [&](Queue& in, Queue* out, bool room_first, bool room_until_done,
                     const std::function<void(StreamItem&)>& work) {
        try {
            while (std::optional<StreamItem> item = room_until_done ? in.PopKeepingRoom() : in.Pop()) {
                if (room_first && !out->WaitForRoom()) return;
                work(*item);
                if (room_until_done) in.Done();
                if (out && !out->Push(std::move(*item))) return;
            }
            if (out) out->Finish();
        } catch (...) {
            error.Record(std::current_exception());
            abort_all();
        }
    };

    // The filter stage: each frame thread takes the next item, filters it if it is
    // a picture, and hands it on in order; the last frame thread to run out ends
    // the stream.
    std::atomic<int> frame_threads_running{frame_threads};
    std::atomic<int64_t> frames{0};
    auto frame_thread = [&](int number) {
        try {
            uint64_t item_number = 0;
            while (std::optional<StreamItem> item = order.Take(item_number)) {
                if (item->frame) {
                    StageTimer timer(clocks.filter_ns);
                    filter.filter(*item->frame, number);
                }
                const bool passed_on = order.Give(item_number, std::move(*item), [&] {
                    ++frames;
                    if (frame_done) frame_done();
                });
                if (!passed_on) return;
            }
            if (--frame_threads_running == 0) filtered.Finish();
        } catch (...) {
            error.Record(std::current_exception());
            abort_all();
        }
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
        threads.emplace_back(stage, std::ref(decoded), &converted, true, false,
                             [&, settled = false](StreamItem& item) mutable {
                                 if (!item.frame) return;
                                 {
                                     StageTimer timer(clocks.to_host_ns);
                                     source.Convert(*item.frame);
                                 }
                                 if (!settled) settled = !filter.settle || filter.settle(*item.frame);
                             });
        starting = "encoder conversion";
        threads.emplace_back(stage, std::ref(filtered), &prepared, false, true, [&](StreamItem& item) {
            if (!item.frame) return;
            StageTimer timer(clocks.from_host_ns);
            sink.Prepare(*item.frame);
        });
        starting = "writing";
        threads.emplace_back(stage, std::ref(prepared), nullptr, false, false, [&](StreamItem& item) {
            StageTimer timer(clocks.write_ns);
            if (item.frame)
                sink.WriteFrame(*item.frame);
            else
                sink.WritePacket(*item.packet);
        });
        starting = "filter";
        for (int number = 1; number < frame_threads; ++number) threads.emplace_back(frame_thread, number);
    } catch (const std::system_error& failure) {
        abort_all();
        join_all();
        throw std::runtime_error("cannot start the " + starting + " thread: " + failure.code().message());
    }

    frame_thread(0);
    join_all();
    error.RethrowIfAny();
    if (frames == 0 && !no_frames_error.empty()) throw std::runtime_error(no_frames_error);
    sink.Finish();
    return clocks.Totals(frames, frame_threads);
}

void PrintKeptPartialWarning(const StreamSource& source, const std::string& output) {
    if (const std::string warning = source.warning(); !warning.empty())
        std::fprintf(stderr, "ycfilter: warning: %s; %s holds them (--keep-partial)\n", warning.c_str(),
                     output == "-" ? "standard output" : output.c_str());
}

}  // namespace yc
