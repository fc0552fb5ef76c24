#include "tools/media/jobs/media_job.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <chrono>
#include <cstdio>

#include <unistd.h>

#include "tools/frame_limits.h"
#include "tools/media/ffmpeg/ffmpeg_log.h"
#include "tools/pipeline/frame_threads.h"
#include "tools/pipeline/stage_times.h"

#include "tools/media/output/output_plan.h"
#include "tools/media/output/still_picture_sink.h"
#include "tools/media/output/video_sink.h"
#include "tools/media/progress_line.h"
#include "tools/pipeline/frame_pipeline.h"
#include "tools/pipeline/raw_endpoints.h"

namespace yc {

namespace {

YcImage SideBySide(const YcImage& left, const YcImage& right) {
    YcImage both(left.width() + right.width(), left.height(), left.width() + right.width());
    for (int32_t y = 0; y < left.height(); ++y) {
        std::copy(left.row(y), left.row(y) + left.width(), both.row(y));
        std::copy(right.row(y), right.row(y) + right.width(), both.row(y) + left.width());
    }
    return both;
}

std::string RangeText(const FrameRange& range) {
    return std::to_string(range.first) + ":" + (range.end ? std::to_string(*range.end) : "");
}

// Notes, not errors: what is left out or chosen for the player's sake.
void PrintOutputNotes(const MediaJob& job, const StreamInfo& info, const OutputPlan& plan) {
    if (!info.other_video.empty()) {
        std::string list;
        for (int index : info.other_video) list += (list.empty() ? "#" : ", #") + std::to_string(index);
        std::fprintf(
            stderr, "ycfilter: note: %s's other video stream%s (%s) %s not written: --video-stream N filters another\n",
            job.input.path.c_str(), info.other_video.size() > 1 ? "s" : "", list.c_str(),
            info.other_video.size() > 1 ? "are" : "is");
    }
    if (!plan.format_note.empty()) std::fprintf(stderr, "ycfilter: note: %s\n", plan.format_note.c_str());
}

}  // namespace

void FilterMedia(FilterHost& host, const MediaJob& job) {
    CaptureFfmpegLog();  // our own one-line errors say what went wrong, with FFmpeg's reason
    PassFfmpegLog(job.loglevel);
    const FrameRange& range = job.input.range;
    const std::unique_ptr<FrameSource> source = OpenSource(job.input);
    const bool raw_input = job.input.raw();
    const StreamInfo& info = source->info();
    const std::string input_name = job.input.name();
    // Counts estimated from a duration are for the progress line only.
    const bool counted = info.frame_count_exact || raw_input;
    if (counted && info.frame_count == 0)
        throw std::runtime_error("--frames " + RangeText(range) + " selects no frames of " + input_name);

    const int width = job.compare ? 2 * info.width : info.width;
    OutputPlan plan = PlanOutput(job.output, info, width, info.height);
    plan.threads = job.input.threads;
    if (plan.kind == OutputKind::Picture && counted && info.frame_count > 1)
        throw std::runtime_error(job.output.path + " holds a single picture but " + input_name + " has " +
                                 std::to_string(info.frame_count) + " frames: pick one with --frames N:N+1");
    PrintOutputNotes(job, info, plan);
    std::unique_ptr<FrameSink> sink;
    switch (plan.kind) {
        case OutputKind::Raw: sink = std::make_unique<RawSink>(job.output.path, job.output.overwrite); break;
        case OutputKind::Picture:
            sink = std::make_unique<StillPictureSink>(job.output.path, plan, info, width, info.height);
            break;
        case OutputKind::Video:
            sink = std::make_unique<VideoSink>(job.output.path, plan, info, width, info.height);
            break;
    }

    const ThreadShares shares = ShareThreads(job.input.threads, info.width, info.height);
    FrameThreads frame_threads(host, job.make_instance, shares.frame_threads, shares.filter);
    // Both sources deliver their images at the host's pitch: --pitch (at
    // least the width, checked when opened), or else DefaultPitch.
    FilterStage stage = FilterStageOver(frame_threads, job.auto_preset, job.apply_settings);
    if (job.compare) {
        stage.filter = [filter = std::move(stage.filter)](VideoFrame& frame, int frame_thread) {
            const YcImage before = frame.image;
            filter(frame, frame_thread);
            frame.image = SideBySide(before, frame.image);
            frame.alpha.clear();  // the comparison is shown opaque
        };
    }
    ProgressLine progress(!job.quiet && isatty(fileno(stderr)), info.frame_count);
    const auto start = std::chrono::steady_clock::now();
    // An empty stream of raw frames filters to an empty one.
    const bool raw_to_raw = raw_input && plan.kind == OutputKind::Raw;
    const StageTimes times = RunPipeline(
        *source, *sink, stage, [&] { progress.FrameDone(sink->BytesWritten()); },
        range.first > 0 ? "--frames " + RangeText(range) + " selects no frames of " + input_name
        : raw_to_raw    ? std::string()
                        : input_name + " holds no frames");
    progress.Finish(sink->BytesWritten());
    if (job.stats)
        std::fprintf(
            stderr, "ycfilter: %s\n",
            times.Summary(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()).c_str());
    PrintKeptPartialWarning(*source, job.output.path);
}

}  // namespace yc
