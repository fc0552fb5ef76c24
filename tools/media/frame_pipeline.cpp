/*
 * Runs the five-stage pipeline: one thread reads from the source, three more convert, prepare and
 * write, and the calling thread filters, with a bounded queue between each pair. Every item,
 * picture or copied packet, passes through every queue in order, and only pictures are worked on.
 * A stage that throws records its exception and aborts all four queues so that the others stop.
 */
#include "tools/media/frame_pipeline.h"

#include <array>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/media/bounded_queue.h"
#include "tools/media/stage_times.h"

namespace yc {

namespace {

// Keeps the first exception that any thread reports and drops later ones. Record locks, and
// RethrowIfAny is called only after every thread has been joined.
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

}  // namespace

void RunPipeline(FrameSource& source, FrameSink& sink, const std::function<void(VideoFrame&)>& filter,
                 ProgressLine& progress, const std::string& no_frames_error) {
    // decoded -> converted -> filtered -> prepared
    std::array<Queue, 4> queues{Queue(kQueuedItems), Queue(kQueuedItems), Queue(kQueuedItems), Queue(kQueuedItems)};
    Queue& decoded = queues[0];
    Queue& converted = queues[1];
    Queue& filtered = queues[2];
    Queue& prepared = queues[3];
    FirstError error;
    auto abort_all = [&] {
        for (Queue& queue : queues) queue.Abort();
    };
    // A stage between two queues: `work` on every picture, packets passed on.
    auto stage = [&](Queue& in, Queue* out, const std::function<void(StreamItem&)>& work) {
        try {
            while (std::optional<StreamItem> item = in.Pop()) {
                work(*item);
                // When Push refuses the item, the stage stops without finishing its output. The
                // writer has no output and only drains its input.
                if (out && !out->Push(std::move(*item))) return;
            }
            // Finishing the output passes the end of the stream on to the next stage.
            if (out) out->Finish();
        } catch (...) {
            error.Record(std::current_exception());
            abort_all();
        }
    };

    std::vector<std::thread> threads;
    auto join_all = [&] {
        for (std::thread& thread : threads) thread.join();
    };
    const char* const names[] = {"reading", "conversion", "encoder conversion", "writing"};
    try {
        threads.emplace_back([&] {
            try {
                while (true) {
                    StreamItem item;
                    {
                        // Only the source's Next is timed as reading, not the wait to push into
                        // the queue.
                        StageTimer timer(RunTimes().read_ns);
                        if (!source.Next(item)) break;
                    }
                    if (!decoded.Push(std::move(item))) return;
                }
                decoded.Finish();
            } catch (...) {
                error.Record(std::current_exception());
                abort_all();
            }
        });
        threads.emplace_back(stage, std::ref(decoded), &converted, [&](StreamItem& item) {
            if (item.frame) source.Convert(*item.frame);
        });
        threads.emplace_back(stage, std::ref(filtered), &prepared, [&](StreamItem& item) {
            if (item.frame) sink.Prepare(*item.frame);
        });
        threads.emplace_back(stage, std::ref(prepared), nullptr, [&](StreamItem& item) {
            StageTimer timer(RunTimes().write_ns);
            if (item.frame)
                sink.WriteFrame(*item.frame);
            else
                sink.WritePacket(*item.packet);
        });
    } catch (const std::system_error& failure) {
        abort_all();
        join_all();
        // threads.size() is the index of the thread that failed to start. For example, 1 means
        // only the reader is running, so the message names the "conversion" thread.
        throw std::runtime_error(std::string("cannot start the ") + names[threads.size()] +
                                 " thread: " + failure.code().message());
    }

    int64_t frames = 0;
    // The filter stage runs here, so the filter callback is only ever called on the calling
    // thread. It counts only pictures, not packets, for the check on no frames.
    stage(converted, &filtered, [&](StreamItem& item) {
        if (!item.frame) return;
        {
            StageTimer timer(RunTimes().filter_ns);
            filter(*item.frame);
        }
        ++frames;
        ++RunTimes().frames;
        progress.FrameDone();
    });
    join_all();
    // The error is rethrown only after every thread has been joined, so no stage still touches the
    // source or the sink. The sink then stays unfinished.
    error.RethrowIfAny();
    if (frames == 0 && !no_frames_error.empty()) throw std::runtime_error(no_frames_error);
    sink.Finish();
    progress.Finish();
}

}  // namespace yc
