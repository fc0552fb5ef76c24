#include "tools/media/frame_pipeline.h"

#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tools/media/bounded_queue.h"
#include "tools/media/stage_times.h"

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

}  // namespace

void RunPipeline(FrameSource& source, FrameSink& sink, const std::function<void(VideoFrame&)>& filter,
                 ProgressLine& progress, const std::string& no_frames_error) {
    BoundedQueue<StreamItem> decoded(kQueuedItems);
    BoundedQueue<StreamItem> filtered(kQueuedItems);
    FirstError error;
    auto abort_all = [&] {
        decoded.Abort();
        filtered.Abort();
    };

    std::thread reader([&] {
        try {
            while (true) {
                StreamItem item;
                {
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
    std::thread writer([&] {
        try {
            while (std::optional<StreamItem> item = filtered.Pop()) {
                StageTimer timer(RunTimes().write_ns);
                if (item->frame) sink.WriteFrame(*item->frame);
                else sink.WritePacket(*item->packet);
            }
        } catch (...) {
            error.Record(std::current_exception());
            abort_all();
        }
    });

    int64_t frames = 0;
    try {
        while (std::optional<StreamItem> item = decoded.Pop()) {
            if (item->frame) {
                {
                    StageTimer timer(RunTimes().filter_ns);
                    filter(*item->frame);
                }
                ++frames;
                ++RunTimes().frames;
                progress.FrameDone();
            }
            if (!filtered.Push(std::move(*item))) break;
        }
        filtered.Finish();
    } catch (...) {
        error.Record(std::current_exception());
        abort_all();
    }
    reader.join();
    writer.join();
    error.RethrowIfAny();
    if (frames == 0) throw std::runtime_error(no_frames_error);
    sink.Finish();
    progress.Finish();
}

}  // namespace yc
