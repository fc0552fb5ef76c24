// Reads a picture or a video with FFmpeg: demuxes, decodes the best video
// stream and converts its pictures to the host's working image; passes the
// packets of sound and subtitle streams through unchanged. Frames outside
// the requested range are dropped, copied packets outside its time span
// too, and timestamps are shifted so that a range starting later than frame
// 0 starts at time 0. A range that starts later is reached by seeking to the
// keyframe before it when the input accounts for every frame (see
// seek_plan.h), and otherwise by decoding from the start. Pictures chosen by
// time (a TimeSpan) are reached by seeking to the keyframe before the start
// on any seekable input and dropping those before it by their timestamps.
// "-" reads standard input.
//
// The jobs are done by the parts it composes: the Demuxer reads packets, the
// VideoDecoder decodes the chosen stream, the RangeGate keeps the copied
// packets to the chosen pictures' span, the HostPictureConverter makes the
// working image. MediaSource itself picks the streams, seeks, counts the
// pictures and says whether the input was read to its end.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/media/ffmpeg/stream_info.h"
#include "tools/media/input/demuxer.h"
#include "tools/media/input/host_picture_converter.h"
#include "tools/media/input/range_gate.h"
#include "tools/media/input/video_decoder.h"
#include "tools/pipeline/thread_budget.h"

namespace yc {

struct SeekPlan;

class MediaSource : public FrameSource {
public:
    // Opens the file and decodes its first picture. Throws
    // std::runtime_error naming the file and the problem. Pictures are
    // delivered with the given row pitch (0: DefaultPitch of the width).
    // With `keep_partial`, a damaged or cut-off input ends the stream where
    // reading failed and warning() says so; otherwise Next() throws.
    // `video_stream` picks the input's stream to filter by its index;
    // without it the best video stream is taken. `seek` false always
    // decodes from the start (the reference the seeking is tested against).
    // `threads` sizes the conversion to the working image. A non-empty
    // `span` chooses the pictures by time instead of `range`.
    MediaSource(const std::string& path, FrameRange range, int32_t pitch, bool keep_partial = false,
                std::optional<int> video_stream = std::nullopt, bool seek = true, ThreadRequest threads = {},
                TimeSpan span = {});
    ~MediaSource() override;
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    const StreamInfo& info() const override { return info_; }
    bool Next(StreamItem& item) override;
    void Convert(VideoFrame& frame, int lane) override;
    int conversion_lanes() const override;
    // Why the input could not be read to its end, once the stream ended.
    std::string warning() const override { return warning_; }
    // True when decoding began at a keyframe found by seeking rather than at
    // the start (for tests).
    bool seeked() const { return seeked_; }

private:
    enum class Seek { NotTried, Landed, Failed };
    void Open(bool allow_seek);
    void Close();
    void ResetState();
    Seek SeekToFirstFrame();
    Seek TrySeek(const SeekPlan& plan, int64_t first_pts, int64_t seek_to);
    Seek SeekToStartTime();
    Seek TrySeekToTime(int64_t start, int64_t seek_to);
    void RestartAfterSeek();
    bool AudioReadSinceSeekFrom(int64_t time) const;
    bool Seekable() const;
    // What decoding stopped at: a picture in frame_, the stream's end, or
    // (when asked to) copied packets ready to go out before the next picture.
    enum class Decoded { Picture, End, PacketsReady };
    Decoded Decode(bool until_packets_ready);
    bool DecodeNextFrame() { return Decode(false) == Decoded::Picture; }
    bool DecodeAfterSeek();  // DecodeNextFrame, with an error taken as "no picture"
    void RouteCopiedPacket();
    void HandleFrame();
    Decoded DecodeOrStop();
    void CheckComplete();
    void ReportIncomplete(const std::string& problem);
    AVFormatContext* format() const { return demuxer_->format(); }
    [[noreturn]] void Fail(const std::string& what, int error) const;

    std::string path_;  // as messages name it: "standard input" for -
    std::string url_;   // as FFmpeg opens it
    FrameRange range_;
    TimeSpan span_;
    int32_t pitch_;
    std::unique_ptr<Demuxer> demuxer_;
    std::unique_ptr<VideoDecoder> decoder_;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int video_index_ = -1;
    std::unique_ptr<HostPictureConverter> converter_;
    StreamInfo info_;

    RangeGate gate_;           // the copied packets within the range, and what is ready to go out
    bool have_frame_ = false;  // frame_ holds a decoded picture not yet handled
    bool decoder_flushed_ = false;
    bool demux_ended_ = false;
    int64_t frames_seen_ = 0;
    // Video packets sent to the decoder since the last flush whose pictures
    // have not come out (a packet gives at most one picture).
    int64_t video_pending_ = 0;
    bool frames_counted_ = true;  // frames_seen_ counts from picture 0 (not after a seek by time)
    int64_t last_pts_ = AV_NOPTS_VALUE;
    int64_t frame_step_ = 1;  // one frame in the video time base

    bool keep_partial_;
    int64_t errors_before_ = 0;
    std::string warning_;
    // While seeking: the time of the first packet of each copied stream
    // read since the seek (INT64_MAX: none yet).
    bool seeking_ = false;
    std::vector<int64_t> first_copied_time_;
    bool seeked_ = false;
    std::optional<int> video_stream_;
    ThreadRequest threads_;  // sizes the conversion to the working image
};

}  // namespace yc
