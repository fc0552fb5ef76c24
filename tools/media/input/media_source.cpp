#include "tools/media/input/media_source.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "tools/frame_limits.h"
#include "tools/media/ffmpeg/ffmpeg_log.h"
#include "tools/media/ffmpeg/stream_kinds.h"
#include "tools/media/input/chapter_track.h"
#include "tools/media/input/seek_plan.h"
#include "tools/media/input/stream_properties.h"

namespace yc {

namespace {

bool IsStillPictureFormat(const AVInputFormat* format) {
    const std::string name = format->name;
    return name == "image2" || (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0);
}

int64_t EstimateFrameCount(const AVFormatContext* format, const AVStream* stream, AVRational rate) {
    if (IsStillPictureFormat(format->iformat)) return 1;
    if (stream->nb_frames > 0) return stream->nb_frames;
    if (rate.num <= 0 || rate.den <= 0) return -1;
    double seconds = -1.0;
    if (stream->duration != AV_NOPTS_VALUE)
        seconds = stream->duration * av_q2d(stream->time_base);
    else if (format->duration != AV_NOPTS_VALUE)
        seconds = format->duration / static_cast<double>(AV_TIME_BASE);
    if (seconds < 0.0) return -1;
    return static_cast<int64_t>(std::llround(seconds * av_q2d(rate)));
}

std::string VideoStreamList(const AVFormatContext& format) {
    std::string list;
    for (unsigned i = 0; i < format.nb_streams; ++i)
        if (format.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            list += (list.empty() ? "" : ", ") + std::to_string(i);
    return list.empty() ? "none" : list;
}

// The stream --video-stream names, refused unless it is a video stream.
int ChosenVideoStream(const AVFormatContext& format, int index, const std::string& path) {
    const std::string option = std::string(KindOf(AVMEDIA_TYPE_VIDEO).option) + " " + std::to_string(index);
    if (index >= static_cast<int>(format.nb_streams))
        throw std::runtime_error(option + ": " + path + " has " + std::to_string(format.nb_streams) +
                                 " streams (its video streams: " + VideoStreamList(format) + ")");
    const AVMediaType type = format.streams[index]->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO) {
        const char* kind = av_get_media_type_string(type);
        throw std::runtime_error(option + ": stream #" + std::to_string(index) + " of " + path + " is " +
                                 (kind ? kind : "data") + ", not video (its video streams: " + VideoStreamList(format) +
                                 ")");
    }
    return index;
}

}  // namespace

void MediaSource::Fail(const std::string& what, int error) const {
    throw std::runtime_error(what + " " + path_ + ": " + AvErrorText(error));
}

MediaSource::MediaSource(const std::string& path, FrameRange range, int32_t pitch, bool keep_partial,
                         std::optional<int> video_stream, bool seek, ThreadRequest threads, TimeSpan span)
    : path_(path == "-" ? "standard input" : path),
      url_(path == "-" ? "pipe:0" : path),
      range_(range),
      span_(span),
      pitch_(pitch),
      keep_partial_(keep_partial),
      video_stream_(video_stream),
      threads_(threads) {
    CaptureFfmpegLog();
    HeldFfmpegLog log;  // a refused input gets our one line alone
    try {
        Open(seek);
    } catch (...) {
        Close();  // the destructor does not run for a constructor that throws
        throw;
    }
    log.Release();
}

void MediaSource::Open(bool allow_seek) {
    const std::string& path = path_;
    demuxer_ = std::make_unique<Demuxer>(url_, path);
    errors_before_ = InputErrorsLogged().count;
    video_index_ = video_stream_ ? ChosenVideoStream(*format(), *video_stream_, path)
                                 : av_find_best_stream(format(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video_index_ < 0) throw std::runtime_error("cannot read " + path + ": it holds no picture or video stream");
    for (unsigned i = 0; i < format()->nb_streams; ++i)
        if (format()->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && static_cast<int>(i) != video_index_)
            info_.other_video.push_back(static_cast<int>(i));
    AVStream* video = format()->streams[video_index_];
    // Refused before the decoder allocates anything for a declared size.
    if (video->codecpar->width > 0 && video->codecpar->height > 0)
        CheckFrameSize(video->codecpar->width, video->codecpar->height, "the video of " + path);
    decoder_ = std::make_unique<VideoDecoder>(*video, path);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!packet_ || !frame_) throw std::runtime_error("out of memory opening " + path);

    std::vector<int> copied_of_stream(format()->nb_streams, -1);
    for (unsigned i = 0; i < format()->nb_streams; ++i) {
        const AVStream* stream = format()->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        if (KindOf(type).fate != StreamKind::Fate::Copied || IsChapterTrack(*format(), *stream)) continue;
        CopiedStream copy;
        copy.parameters.reset(avcodec_parameters_alloc());
        if (!copy.parameters || avcodec_parameters_copy(copy.parameters.get(), stream->codecpar) < 0)
            throw std::runtime_error("out of memory opening " + path);
        copy.time_base = stream->time_base;
        copy.disposition = stream->disposition;
        AVDictionary* metadata = nullptr;
        av_dict_copy(&metadata, stream->metadata, 0);
        copy.metadata.reset(metadata);
        copy.source_index = static_cast<int>(i);
        copied_of_stream[i] = static_cast<int>(info_.copied.size());
        info_.copied.push_back(std::move(copy));
    }
    AVDictionary* metadata = nullptr;
    av_dict_copy(&metadata, format()->metadata, 0);
    info_.metadata.reset(metadata);
    // Timestamps start at 0 on the output, as FFmpeg's own copies do: an
    // MPEG-TS recording starting at 1.4 s (or one hour) keeps its length.
    std::vector<AVRational> time_bases;
    for (unsigned i = 0; i < format()->nb_streams; ++i) time_bases.push_back(format()->streams[i]->time_base);
    gate_.Open(range_, span_, std::move(time_bases), std::move(copied_of_stream), info_.copied.size(),
               format()->start_time != AV_NOPTS_VALUE ? format()->start_time : 0);

    if (!DecodeNextFrame()) {
        const InputTrouble trouble = InputErrorsLogged();
        std::string reason = trouble.count > 0 ? trouble.first : TakeFfmpegError();
        if (reason.empty()) reason = "damaged or cut short?";
        throw std::runtime_error("cannot read " + path + ": no picture could be decoded from it (" + reason + ")");
    }
    have_frame_ = true;

    const ThreadShares shares = ShareThreads(threads_, frame_->width, frame_->height);
    converter_ =
        std::make_unique<HostPictureConverter>(*frame_, pitch_, path_, shares.conversion_lanes, shares.conversion);

    info_.width = frame_->width;
    info_.height = frame_->height;
    info_.colour = converter_->traits();
    info_.primaries = frame_->color_primaries;
    info_.transfer = frame_->color_trc;
    info_.time_base = video->time_base;
    info_.frame_rate = av_guess_frame_rate(format(), video, frame_);
    if (info_.frame_rate.num <= 0 || info_.frame_rate.den <= 0) info_.frame_rate = AVRational{25, 1};
    info_.aspect = frame_->sample_aspect_ratio.num > 0 ? frame_->sample_aspect_ratio : video->sample_aspect_ratio;
    frame_step_ = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(info_.frame_rate), info_.time_base));
    CopyStreamProperties(*format(), *video, *frame_, range_, span_, gate_.offset(), info_);
    // Only an estimate, for the progress line: the stream decides (a
    // container's count includes the empty slots of dropped frames). A
    // pipe is not read ahead to count its frames: the total stays unknown.
    const bool pipe = format()->pb == nullptr || !(format()->pb->seekable & AVIO_SEEKABLE_NORMAL);
    const bool still = IsStillPictureFormat(format()->iformat);
    const int64_t total = pipe && !still ? -1 : EstimateFrameCount(format(), video, info_.frame_rate);
    info_.frame_count_exact = still;
    const double rate = av_q2d(info_.frame_rate);
    if (!span_.empty() && !still) {
        const double start = span_.start ? *span_.start * rate / AV_TIME_BASE : 0.0;
        const double end = span_.duration ? start + *span_.duration * rate / AV_TIME_BASE
                           : total >= 0   ? static_cast<double>(total)
                                          : -1.0;
        info_.frame_count = end >= 0.0 ? std::max<int64_t>(0, std::llround(std::ceil(end) - std::ceil(start))) : -1;
    } else if (total >= 0) {
        const int64_t end = range_.end ? std::min(*range_.end, total) : total;
        info_.frame_count = std::max<int64_t>(0, end - range_.first);
    } else if (range_.end) {
        info_.frame_count = *range_.end - range_.first;
    }
    const Seek seek = !allow_seek ? Seek::NotTried : span_.empty() ? SeekToFirstFrame() : SeekToStartTime();
    if (seek == Seek::Failed) {
        // The seek could not be verified: decode from the start instead,
        // as if it had never been tried.
        Close();
        ResetState();
        Open(false);
    }
}

void MediaSource::ResetState() {
    video_index_ = -1;
    converter_.reset();
    info_ = StreamInfo();
    gate_ = RangeGate();
    have_frame_ = false;
    decoder_flushed_ = false;
    demux_ended_ = false;
    frames_seen_ = 0;
    frames_counted_ = true;
    video_pending_ = 0;
    last_pts_ = AV_NOPTS_VALUE;
    frame_step_ = 1;
    errors_before_ = 0;
    warning_.clear();
    seeking_ = false;
    first_copied_time_.clear();
    seeked_ = false;
}

MediaSource::Seek MediaSource::SeekToFirstFrame() {
    if (range_.first <= 0 || !have_frame_) return Seek::NotTried;
    const AVStream& video = *format()->streams[video_index_];
    const int64_t first_pts = frame_->best_effort_timestamp;
    const std::optional<SeekPlan> plan = PlanSeek(*format(), video, first_pts, range_.first);
    if (!plan) return Seek::NotTried;
    // Seek to the keyframe at or before the target; when the picture found
    // there comes after it (a keyframe whose decoding time is earlier than
    // its presentation), or sound packets may lie before it, seek further
    // back: a frame's worth, then a second, then doubling.
    const int64_t second = std::max<int64_t>(plan->step, av_rescale_q(1, AVRational{1, 1}, video.time_base));
    int64_t margin = 0;
    while (true) {
        const int64_t seek_to = plan->target - margin;
        if (seek_to <= first_pts) return Seek::Failed;  // that is decoding from the start
        const Seek result = TrySeek(*plan, first_pts, seek_to);
        if (result != Seek::NotTried) return result;
        margin = margin == 0 ? plan->step : margin < second ? second : 2 * margin;
    }
}

namespace {

bool IsKeyframe(const AVFrame& frame) {
#if defined(AV_FRAME_FLAG_KEY)
    return (frame.flags & AV_FRAME_FLAG_KEY) != 0;
#else
    return frame.key_frame != 0;
#endif
}

}  // namespace

// The next picture after a jump, if any; a decoding error here only means
// the jump failed: decoding from the start says what is wrong, or finds
// nothing wrong.
bool MediaSource::DecodeAfterSeek() {
    try {
        return DecodeNextFrame();
    } catch (const std::runtime_error&) {
        return false;
    }
}

// One attempt: NotTried means "landed too late, seek earlier".
MediaSource::Seek MediaSource::TrySeek(const SeekPlan& plan, int64_t first_pts, int64_t seek_to) {
    av_frame_unref(frame_);
    have_frame_ = false;
    if (!demuxer_->SeekBefore(video_index_, seek_to)) return Seek::Failed;
    RestartAfterSeek();
    LandingCheck check(plan, first_pts);
    int64_t previous_pts = AV_NOPTS_VALUE;
    while (true) {
        const bool decoded = DecodeAfterSeek();
        if (!decoded) {
            // No keyframe after the landing point (a seek into the last
            // group of pictures may find none): seek earlier. Once landed,
            // the end came before the target.
            seeking_ = false;
            return check.landed() ? Seek::Failed : Seek::NotTried;
        }
        const bool keyframe = IsKeyframe(*frame_);
        const int64_t pts = frame_->best_effort_timestamp;
        const LandingCheck::Verdict verdict = check.Picture(pts, keyframe);
        if (verdict == LandingCheck::Verdict::TooLate) {
            seeking_ = false;
            return Seek::NotTried;
        }
        if (verdict == LandingCheck::Verdict::Broken) {
            seeking_ = false;
            return Seek::Failed;
        }
        const int64_t time = av_rescale_q(pts, format()->streams[video_index_]->time_base, kMicroseconds);
        if (verdict == LandingCheck::Verdict::Before) {
            // As HandleFrame does for pictures before the range.
            gate_.DropHeldBefore(time);
            previous_pts = pts;
            av_frame_unref(frame_);
            continue;
        }
        seeking_ = false;
        if (!AudioReadSinceSeekFrom(time - 1)) return Seek::NotTried;
        frames_seen_ = range_.first;
        last_pts_ = previous_pts;
        have_frame_ = true;
        seeked_ = true;
        // Decoders may complain about the pictures just after a seek; what
        // matters is what they say from here on.
        errors_before_ = InputErrorsLogged().count;
        return Seek::Landed;
    }
}

bool MediaSource::Seekable() const {
    return format()->pb != nullptr && (format()->pb->seekable & AVIO_SEEKABLE_NORMAL) &&
           !IsStillPictureFormat(format()->iformat);
}

// Forgets what was read before a seek: the decoder's pictures and the held
// packets start over from the new position.
void MediaSource::RestartAfterSeek() {
    decoder_->Flush();
    video_pending_ = 0;
    gate_.ClearHeld();
    demux_ended_ = false;
    decoder_flushed_ = false;
    first_copied_time_.assign(info_.copied.size(), INT64_MAX);
    seeking_ = true;
}

// Sound must be there from before `time` on: a stream whose first packet
// since the seek is later may have lost packets that lie before the landing
// point in the file.
bool MediaSource::AudioReadSinceSeekFrom(int64_t time) const {
    for (size_t i = 0; i < info_.copied.size(); ++i) {
        if (info_.copied[i].parameters->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        if (first_copied_time_[i] != INT64_MAX && first_copied_time_[i] > time) return false;
    }
    return true;
}

MediaSource::Seek MediaSource::SeekToStartTime() {
    if (!span_.start || *span_.start <= 0 || !have_frame_ || !Seekable()) return Seek::NotTried;
    const AVStream& video = *format()->streams[video_index_];
    const int64_t first_pts = frame_->best_effort_timestamp;
    const int64_t start = gate_.offset();  // the span's start on the input's time line
    const int64_t target = av_rescale_q_rnd(start, kMicroseconds, video.time_base,
                                            static_cast<AVRounding>(AV_ROUND_UP | AV_ROUND_PASS_MINMAX));
    if (first_pts == AV_NOPTS_VALUE || target <= first_pts) return Seek::NotTried;
    // As for frames: the keyframe at or before the start, then further back
    // when the picture found there lies after it or sound may be missing.
    const int64_t second = av_rescale_q(1, AVRational{1, 1}, video.time_base);
    int64_t margin = 0;
    while (true) {
        const int64_t seek_to = target - margin;
        if (seek_to <= first_pts) return Seek::Failed;  // that is decoding from the start
        const Seek result = TrySeekToTime(start, seek_to);
        if (result != Seek::NotTried) return result;
        margin = margin < second ? second : 2 * margin;
    }
}

// One attempt: NotTried means "landed too late, seek earlier". Pictures
// before `start` (in microseconds, compared as the range gate compares them)
// are dropped here; the first at or after it is left for HandleFrame.
MediaSource::Seek MediaSource::TrySeekToTime(int64_t start, int64_t seek_to) {
    av_frame_unref(frame_);
    have_frame_ = false;
    if (!demuxer_->SeekBefore(video_index_, seek_to)) return Seek::Failed;
    RestartAfterSeek();
    const AVRational time_base = format()->streams[video_index_]->time_base;
    bool landed = false;
    while (true) {
        const bool decoded = DecodeAfterSeek();
        // Nothing after the landing point: seek earlier. Once landed, the
        // input ends before the start: nothing is chosen either way.
        if (!decoded) {
            seeking_ = false;
            return landed ? Seek::Failed : Seek::NotTried;
        }
        const bool keyframe = IsKeyframe(*frame_);
        const int64_t pts = frame_->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) {
            seeking_ = false;
            return Seek::Failed;
        }
        // Pictures decoded before the first keyframe may lean on pictures
        // that were skipped: the landing must be a keyframe at or before the start.
        const int64_t time = av_rescale_q(pts, time_base, kMicroseconds);
        if (!landed && (!keyframe || time > start)) {
            seeking_ = false;
            return Seek::NotTried;
        }
        landed = true;
        if (time < start) {
            gate_.DropHeldBefore(time);
            av_frame_unref(frame_);
            continue;
        }
        seeking_ = false;
        if (!AudioReadSinceSeekFrom(start)) return Seek::NotTried;
        // Pictures are numbered from here: their count from the start is unknown.
        frames_seen_ = 0;
        frames_counted_ = false;
        last_pts_ = AV_NOPTS_VALUE;
        have_frame_ = true;
        seeked_ = true;
        errors_before_ = InputErrorsLogged().count;
        return Seek::Landed;
    }
}

MediaSource::~MediaSource() { Close(); }

void MediaSource::Close() {
    converter_.reset();
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    decoder_.reset();
    demuxer_.reset();
}

// Decoding for Next(): the copied packets read on the way to the next
// picture go out as they come, however far apart the pictures are.
MediaSource::Decoded MediaSource::DecodeOrStop() {
    try {
        return Decode(true);
    } catch (const std::runtime_error& error) {
        std::string problem = error.what();
        if (problem.rfind("cannot ", 0) == 0) problem.erase(0, 7);  // "cannot decode picture 48 of X: ..."
        ReportIncomplete(problem);
        demux_ended_ = true;  // the stream ends here, with a warning
        return Decoded::End;
    }
}

void MediaSource::ReportIncomplete(const std::string& problem) {
    const std::string read = std::to_string(frames_seen_) + (frames_seen_ == 1 ? " picture" : " pictures");
    if (!keep_partial_)
        throw std::runtime_error("cannot read " + path_ + " to its end (" + problem + "); " + read +
                                 " could be read: --keep-partial keeps them");
    warning_ = path_ + " could not be read to its end (" + problem + "); " + read + " were read";
}

void MediaSource::CheckComplete() {
    if (!warning_.empty()) return;
    std::string problem;
    const InputTrouble trouble = InputErrorsLogged();
    // A frame count in a header is no evidence: it counts the empty slots
    // of dropped frames too. What ended the reading, and the container's
    // own structure, are.
    if (trouble.count > errors_before_) {
        problem = trouble.first;
    } else if (format()->pb && format()->pb->error < 0) {
        problem = AvErrorText(format()->pb->error);
    } else if (demux_ended_) {
        problem = demuxer_->MissingEnd();
    }
    if (!problem.empty()) ReportIncomplete(problem);
}

MediaSource::Decoded MediaSource::Decode(bool until_packets_ready) {
    while (true) {
        int error = decoder_->Receive(*frame_);
        if (error == 0) {
            video_pending_ = std::max<int64_t>(0, video_pending_ - 1);
            return Decoded::Picture;
        }
        if (error == AVERROR_EOF) return Decoded::End;
        if (error != AVERROR(EAGAIN)) Fail("cannot decode picture " + std::to_string(frames_seen_ + 1) + " of", error);
        if (decoder_flushed_) return Decoded::End;
        if (until_packets_ready && gate_.has_ready()) return Decoded::PacketsReady;
        error = demux_ended_ ? AVERROR_EOF : demuxer_->Read(*packet_);
        if (error == AVERROR_EOF) {
            demux_ended_ = true;
            decoder_flushed_ = true;
            decoder_->Send(nullptr);
            continue;
        }
        if (error < 0) Fail("cannot read", error);
        if (packet_->stream_index == video_index_) {
            error = decoder_->Send(packet_);
            av_packet_unref(packet_);
            ++video_pending_;
            if (error < 0) Fail("cannot decode picture " + std::to_string(frames_seen_ + 1) + " of", error);
        } else {
            RouteCopiedPacket();
        }
    }
}

void MediaSource::RouteCopiedPacket() {
    const int copied = gate_.CopiedIndex(packet_->stream_index);
    if (copied < 0) {
        av_packet_unref(packet_);
        return;
    }
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw std::runtime_error("out of memory reading " + path_);
    av_packet_move_ref(packet.get(), packet_);
    // The pictures still to come from packets not read yet: those after the
    // ones handled, the one waiting and those inside the decoder. Unknown
    // while a seek looks for its landing, or after a seek by time.
    const bool numbered = !seeking_ && frames_counted_;
    gate_.PicturesUnreadFrom(numbered ? frames_seen_ + (have_frame_ ? 1 : 0) + video_pending_ : INT64_MAX);
    if (seeking_ && first_copied_time_[static_cast<size_t>(copied)] == INT64_MAX) {
        const int64_t time = gate_.PacketTime(*packet);
        first_copied_time_[static_cast<size_t>(copied)] = time == AV_NOPTS_VALUE ? INT64_MIN : time;
    }
    gate_.Packet(std::move(packet));
}

void MediaSource::HandleFrame() {
    int64_t pts = frame_->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = last_pts_ == AV_NOPTS_VALUE ? 0 : last_pts_ + frame_step_;
    last_pts_ = pts;
    const int64_t time = av_rescale_q(pts, info_.time_base, kMicroseconds);
    const int64_t index = frames_seen_++;
    if (gate_.Picture(index, time) != RangeGate::Place::Within) {
        av_frame_unref(frame_);
        return;
    }

    auto frame = std::make_unique<VideoFrame>();
    frame->pts = pts - av_rescale_q(gate_.offset(), kMicroseconds, info_.time_base);
    // The decoded picture moves on; Convert() makes the working image.
    frame->decoded.reset(av_frame_alloc());
    if (!frame->decoded) throw std::runtime_error("out of memory reading " + path_);
    av_frame_move_ref(frame->decoded.get(), frame_);
    gate_.PassPicture(std::move(frame));
}

void MediaSource::Convert(VideoFrame& frame, int lane) {
    if (!frame.decoded) return;
    converter_->Convert(frame, lane);
}

int MediaSource::conversion_lanes() const { return converter_ ? converter_->lanes() : 1; }

bool MediaSource::Next(StreamItem& item) {
    while (true) {
        if (gate_.Take(item)) return true;
        if (!gate_.video_done()) {
            if (!have_frame_) {
                const Decoded decoded = DecodeOrStop();
                if (decoded == Decoded::PacketsReady) continue;
                if (decoded == Decoded::End) {
                    CheckComplete();
                    gate_.VideoEnded();
                    continue;
                }
            }
            have_frame_ = false;
            HandleFrame();
            continue;
        }
        // After the range: the copied streams up to its end.
        if (demux_ended_ || gate_.AllPastEnd()) return false;
        const int error = demuxer_->Read(*packet_);
        if (error == AVERROR_EOF) {
            demux_ended_ = true;
            continue;
        }
        if (error < 0) Fail("cannot read", error);
        if (packet_->stream_index == video_index_)
            av_packet_unref(packet_);
        else
            RouteCopiedPacket();
    }
}

}  // namespace yc
