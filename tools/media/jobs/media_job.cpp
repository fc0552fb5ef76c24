#include "tools/media/jobs/media_job.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <chrono>
#include <cstdio>

#include <unistd.h>

#include "tools/endpoint_kinds.h"
#include "tools/filter_presets.h"
#include "tools/frame_limits.h"
#include "tools/media/ffmpeg/ffmpeg_log.h"
#include "tools/media/input/noise_sampling.h"
#include "tools/pipeline/frame_threads.h"
#include "tools/pipeline/stage_times.h"

#include "tools/media/output/display_turn.h"
#include "tools/media/output/output_plan.h"
#include "tools/media/output/still_picture_sink.h"
#include "tools/media/output/video_sink.h"
#include "tools/media/progress_line.h"
#include "tools/pipeline/frame_pipeline.h"
#include "tools/pipeline/interruptible_source.h"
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

// The options that chose the pictures by time, as a message names them.
std::string SpanOptions(const TimeSpan& span) {
    return span.start && span.duration ? "--start and --duration select"
           : span.start                ? "--start selects"
                                       : "--duration selects";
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
    // Read before the run's source opens, whose reading must not count what
    // the samples' decoders logged.
    const std::optional<SampledNoise> sampled = job.auto_preset ? SampleNoise(job.input) : std::nullopt;
    const std::unique_ptr<FrameSource> source = OpenSource(job.input);
    const bool raw_input = job.input.raw();
    const StreamInfo& info = source->info();
    const std::string input_name = job.input.name();
    // Counts a container declares or a duration suggests are for the
    // progress line only.
    const bool counted = info.frame_count_exact || raw_input;
    const bool frames_given = range.first > 0;
    const std::string no_frames =
        !job.input.span.empty() ? SpanOptions(job.input.span) + " no pictures of " + input_name
        : frames_given          ? "--frames " + RangeText(range) + " selects no frames of " + input_name
                                : input_name + " holds no frames";
    // An empty stream of raw frames filters to an empty one.
    const bool raw_to_raw = raw_input && IsRawOutput(job.output.path, !job.output.format.empty());
    if (counted && info.frame_count == 0 && !(raw_to_raw && !frames_given)) throw std::runtime_error(no_frames);

    // Pictures stored on their side are turned upright after the filter
    // where the output cannot carry the display matrix that says so.
    const DisplayRequest display = job.autorotate ? DisplayTurnOf(info) : DisplayRequest{};
    int picture_width = info.width;
    int height = info.height;
    OutputPlan plan = PlanOutput(job.output, info, job.compare ? 2 * picture_width : picture_width, height);
    const bool carried = OutputCarriesDisplayMatrix(plan, job.compare);
    const std::optional<DisplayTurn> turn = carried ? std::nullopt : display.turn;
    if (turn && turn->swaps_sides()) {
        std::swap(picture_width, height);
        plan = PlanOutput(job.output, info, job.compare ? 2 * picture_width : picture_width, height);
    }
    plan.display_turned = turn.has_value();
    const int width = job.compare ? 2 * picture_width : picture_width;
    plan.threads = job.input.threads;
    if (plan.kind == OutputKind::Picture && counted && info.frame_count > 1)
        throw std::runtime_error(job.output.path + " holds a single picture but " + input_name + " has " +
                                 std::to_string(info.frame_count) + " frames: pick one with --frames N:N+1");
    PrintOutputNotes(job, info, plan);
    if (!carried && !display.odd_angle.empty()) std::fprintf(stderr, "ycfilter: note: %s\n", display.odd_angle.c_str());
    std::unique_ptr<FrameSink> sink;
    switch (plan.kind) {
        case OutputKind::Raw: sink = std::make_unique<RawSink>(job.output.path, job.output.overwrite); break;
        case OutputKind::Picture:
            sink = std::make_unique<StillPictureSink>(job.output.path, plan, info, width, height);
            break;
        case OutputKind::Video: sink = std::make_unique<VideoSink>(job.output.path, plan, info, width, height); break;
    }

    StageSettings settings = job.auto_preset ? StageSettings::ChosenFromStream : StageSettings::AsSet;
    // Decided before the run where pictures through the input could be
    // read: every picture then gets the same settings.
    if (sampled)
        settings = ApplyAutoPreset(host, sampled->noise, sampled->measured_on, job.apply_settings)
                       ? StageSettings::AsSet
                       : StageSettings::Untouched;
    const ThreadShares shares = ShareThreads(job.input.threads, info.width, info.height);
    FrameThreads frame_threads(host, job.make_instance, shares.frame_threads, shares.filter);
    if (shares.frame_threads_chosen) frame_threads.StartAlone(shares.budget);
    // Both sources deliver their images at the host's pitch: --pitch (at
    // least the width, checked when opened), or else DefaultPitch.
    FilterStage stage = FilterStageOver(frame_threads, settings, job.apply_settings);
    if (turn) {
        stage.filter = [filter = std::move(stage.filter), turn = *turn](VideoFrame& frame, int frame_thread) {
            filter(frame, frame_thread);
            frame.alpha = Turned(frame.alpha, frame.image.width(), frame.image.height(), turn);
            frame.image = Turned(frame.image, turn);
        };
    }
    if (job.compare) {
        stage.filter = [filter = std::move(stage.filter), turn](VideoFrame& frame, int frame_thread) {
            const YcImage before = turn ? Turned(frame.image, *turn) : frame.image;
            filter(frame, frame_thread);
            frame.image = SideBySide(before, frame.image);
            frame.alpha.clear();  // the comparison is shown opaque
        };
    }
    ProgressLine progress(!job.quiet && isatty(fileno(stderr)), info.frame_count);
    const auto start = std::chrono::steady_clock::now();
    // With --keep-partial, Ctrl-C ends the stream and keeps what was read.
    std::optional<InterruptibleSource> interruptible;
    StreamSource& frames =
        job.input.keep_partial ? interruptible.emplace(*source) : static_cast<StreamSource&>(*source);
    const StageTimes times = RunPipeline(
        frames, *sink, stage, [&] { progress.FrameDone(sink->BytesWritten()); },
        raw_to_raw && !frames_given ? std::string() : no_frames);
    progress.Finish(sink->BytesWritten());
    if (job.stats)
        std::fprintf(
            stderr, "ycfilter: %s\n",
            times.Summary(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()).c_str());
    if (plan.alpha == OutputPlan::Alpha::DroppedWhileOpaque)
        std::fprintf(stderr, "ycfilter: note: %s's alpha channel is opaque in every picture: written without it\n",
                     input_name.c_str());
    PrintKeptPartialWarning(frames, job.output.path);
}

}  // namespace yc
