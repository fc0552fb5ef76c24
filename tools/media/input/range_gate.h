// Keeps the copied streams (sound, subtitles) to the time span of the
// pictures chosen for filtering. Chosen by number (a FrameRange), a copied
// packet is held until a picture decides its fate: dropped before the first
// chosen picture, let through within the range, dropped from the first
// picture after it on. Chosen by time (a TimeSpan), the span's own times
// decide at once. Packets whose fate is decided (within a span, or within a
// range that has begun and has no end) still wait for the next picture, so
// that they go out in time order with the pictures, but only within a
// window of kHeldWindow: pictures far apart (an hour of sound between two
// pictures) do not hold the sound back. Packets that still wait for the
// first or the closing picture of a range are decided by time once they lie
// more than kInterleaveSlack before the newest packet read, provided that
// picture has not been read yet (see PicturesUnreadFrom). Packets let
// through have their timestamps shifted by the offset that makes the output
// start at time 0.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "tools/media/ffmpeg/stream_info.h"

namespace yc {

class RangeGate {
public:
    // How far (in microseconds) decided packets may run ahead of the next
    // picture before they go out without it.
    static constexpr int64_t kHeldWindow = 2'000'000;
    // Containers interleave their streams by time: a picture not yet read
    // shows no earlier than this before a packet read ahead of it (FFmpeg's
    // muxers keep within 10 s, their max_interleave_delta).
    static constexpr int64_t kInterleaveSlack = 10'000'000;

    // Where a picture lies against the range.
    enum class Place { Before, Within, After };

    // Starts over for an input whose streams have `time_bases`;
    // `copied_of_stream` gives each input stream's index among the copied
    // streams, or -1 for a stream that is not copied. `offset` (in
    // microseconds) is the input's start: it is taken from every timestamp,
    // until a range starting later than frame 0 moves it to its first
    // picture, or a span's start to that start. A non-empty `span` chooses
    // the pictures instead of `range`.
    void Open(const FrameRange& range, const TimeSpan& span, std::vector<AVRational> time_bases,
              std::vector<int> copied_of_stream, size_t copied_count, int64_t offset);

    int64_t offset() const { return offset_; }
    // The copied index of an input stream, or -1.
    int CopiedIndex(int input_stream) const { return copied_of_stream_[static_cast<size_t>(input_stream)]; }
    // A packet's time in microseconds; AV_NOPTS_VALUE when it carries none.
    int64_t PacketTime(const AVPacket& packet) const;

    // A packet of a copied stream, as read (its stream_index the input's).
    void Packet(PacketPtr packet);
    // The pictures numbered `index` and later (counted from 0) are not read
    // yet: their packets lie further on in the input. INT64_MAX (the
    // default) when the numbering is not known.
    void PicturesUnreadFrom(int64_t index) { unread_from_ = index; }
    // The picture `index` (counted from 0) shown at `time` microseconds:
    // the held packets before it go out (or are dropped before the range),
    // and a picture after the range closes the copied streams' span.
    Place Picture(int64_t index, int64_t time);
    // Passes on a picture the range holds, after the packets before it.
    void PassPicture(std::unique_ptr<VideoFrame> frame);
    // The video ended within the range: every held packet goes out.
    void VideoEnded();
    // The pictures are done: the range ended or the video did.
    bool video_done() const { return video_done_; }
    // Every copied stream has reached a packet past the range's end.
    bool AllPastEnd() const;

    // While seeking: packets before `time` belong to pictures before the
    // range; a new seek forgets all that was held or let through since the
    // last one (no picture has gone out yet).
    void DropHeldBefore(int64_t time);
    void ClearHeld() {
        held_.clear();
        ready_.clear();
    }

    // The next item ready to go out, if any.
    bool Take(StreamItem& item);
    bool has_ready() const { return !ready_.empty(); }
    // The copied packets waiting for a picture to decide their fate.
    size_t held_count() const { return held_.size(); }

private:
    void Release(PacketPtr packet);
    void ReleaseHeldBefore(int64_t time);
    // Whether every packet's fate is known without pictures: a span decides
    // by its times, a range that has begun and has no end keeps the rest.
    bool Decided() const { return !span_.empty() || (started_ && !range_.end); }
    // Lets out the decided packets more than kHeldWindow before `newest`.
    void ReleaseBeyondWindow(int64_t newest);
    // Decides the packets more than kInterleaveSlack before `newest` when
    // the picture that decides them is not read yet.
    void DecideBeforeUnreadPicture(int64_t newest);
    Place PlaceOf(int64_t index, int64_t time) const;

    FrameRange range_;
    TimeSpan span_;
    std::vector<AVRational> time_bases_;  // of every input stream
    std::vector<int> copied_of_stream_;   // input stream index -> copied index or -1
    std::deque<StreamItem> ready_;
    std::deque<PacketPtr> held_;  // copied packets awaiting a later picture
    bool video_done_ = false;
    // In microseconds: copied packets from start_time_ to before end_time_
    // are kept; offset_ is subtracted from every timestamp.
    int64_t start_time_ = INT64_MIN;
    int64_t end_time_ = INT64_MAX;
    int64_t offset_ = 0;
    bool started_ = false;
    int64_t unread_from_ = INT64_MAX;
    std::vector<bool> past_end_;  // per copied stream
};

}  // namespace yc
