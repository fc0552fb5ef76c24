#include "tools/media/input/seek_plan.h"

#include <cstring>

namespace yc {

namespace {

bool Valid(AVRational rate) { return rate.num > 0 && rate.den > 0; }

bool Refuse(std::string* why_not, const std::string& reason) {
    if (why_not) *why_not = reason;
    return false;
}

bool IsStillPicture(const AVInputFormat* format) {
    const std::string name = format->name;
    return name == "image2" || (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0);
}

// Demuxers that make each frame's timestamp from its offset in a file of
// frames of one size: a frame cannot go missing without its number.
bool TimestampsCountFrames(const AVInputFormat* format) {
    const std::string name = format->name;
    return name == "rawvideo" || name == "yuv4mpegpipe";
}

// Whether the container lists every frame of the stream, each one frame
// long and none empty (an empty entry stands for a dropped picture), so that
// no picture can be missing before the one a seek lands on. Matroska, NUT and
// MPEG-TS index keyframes at most: a frame dropped before the target would
// shift every later picture's number without a trace.
bool IndexListsEveryFrame(const AVStream& stream, int64_t step, std::string* why_not) {
    // The index is only read; FFmpeg's accessor is not const-qualified.
    AVStream* readable = const_cast<AVStream*>(&stream);
    const int entries = avformat_index_get_entries_count(readable);
    if (stream.nb_frames <= 0 || entries != stream.nb_frames)
        return Refuse(why_not, "the container does not index every frame");
    const AVIndexEntry* previous = nullptr;
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(readable, i);
        if (entry == nullptr || entry->size <= 0) return Refuse(why_not, "the index holds an empty frame");
        if (previous != nullptr && entry->timestamp - previous->timestamp != step)
            return Refuse(why_not, "the index shows a frame missing or lasting longer");
        previous = entry;
    }
    return true;
}

}  // namespace

std::optional<SeekPlan> PlanSeek(const AVFormatContext& format, const AVStream& stream, int64_t first_pts,
                                 int64_t first, std::string* why_not) {
    auto refuse = [&](const std::string& reason) -> std::optional<SeekPlan> {
        Refuse(why_not, reason);
        return std::nullopt;
    };
    if (first <= 0) return refuse("the range starts at frame 0");
    if (format.pb == nullptr || !(format.pb->seekable & AVIO_SEEKABLE_NORMAL)) return refuse("the input is a pipe");
    if (IsStillPicture(format.iformat)) return refuse("a picture");
    if (first_pts == AV_NOPTS_VALUE) return refuse("the first picture has no timestamp");
    const AVRational rate = stream.r_frame_rate;
    const AVRational average = stream.avg_frame_rate;
    if (!Valid(rate) || !Valid(average) || av_cmp_q(rate, average) != 0)
        return refuse("the frame rate is not constant");
    // One frame in ticks of the time base: tb.den * rate.den / (tb.num * rate.num), exactly.
    const AVRational tb = stream.time_base;
    const int64_t numerator = int64_t{tb.den} * rate.den;
    const int64_t denominator = int64_t{tb.num} * rate.num;
    if (denominator <= 0 || numerator % denominator != 0)
        return refuse("a frame is not a whole number of ticks of the time base");
    SeekPlan plan;
    plan.step = numerator / denominator;
    if (stream.nb_frames > 0 && stream.duration != AV_NOPTS_VALUE && stream.duration != stream.nb_frames * plan.step)
        return refuse("the frame count and the duration disagree");
    if (!TimestampsCountFrames(format.iformat) && !IndexListsEveryFrame(stream, plan.step, why_not))
        return std::nullopt;
    if (first > (INT64_MAX - first_pts) / plan.step) return refuse("the range starts beyond any timestamp");
    plan.target = first_pts + first * plan.step;
    return plan;
}

LandingCheck::Verdict LandingCheck::Picture(int64_t pts, bool keyframe) {
    if (pts == AV_NOPTS_VALUE) return Verdict::Broken;
    if (!landed_) {
        // Pictures decoded before the first keyframe may lean on pictures
        // that were skipped: the landing must be a keyframe.
        if (!keyframe || pts > plan_.target) return Verdict::TooLate;
        if (pts < first_pts_ || (pts - first_pts_) % plan_.step != 0) return Verdict::Broken;
        landed_ = true;
    } else if (pts != expected_) {
        return Verdict::Broken;
    }
    expected_ = pts + plan_.step;
    return pts == plan_.target ? Verdict::Reached : Verdict::Before;
}

}  // namespace yc
