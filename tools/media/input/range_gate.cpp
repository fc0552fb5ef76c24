/*
 * Copied packets enter held_ through Packet and leave it when a picture passed to Picture decides
 * them, or when their own times decide them once a span or a begun open-ended range fixes the
 * bounds. Packets before start_time_ are dropped. The rest are shifted by offset_ and queued in
 * ready_ next to the pictures PassPicture adds, and Take drains ready_ in that order. Open must
 * come first: it sizes past_end_ and sets the times every later call compares against.
 */
#include "tools/media/input/range_gate.h"

#include <utility>

namespace yc {

void RangeGate::Open(const FrameRange& range, const TimeSpan& span, std::vector<AVRational> time_bases,
                     std::vector<int> copied_of_stream, size_t copied_count, int64_t offset) {
    *this = RangeGate();
    range_ = range;
    span_ = span;
    time_bases_ = std::move(time_bases);
    copied_of_stream_ = std::move(copied_of_stream);
    past_end_.assign(copied_count, false);
    offset_ = offset;
    // A span's bounds are known now, on the input's time line; its start
    // becomes the output's time 0.
    if (span_.start) {
        // Example: offset 1,000,000 and span start 5,000,000 give start_time_ 6,000,000, which
        // also becomes offset_, so a packet at 6 s goes out at 0.
        start_time_ = offset + *span_.start;
        offset_ = start_time_;
    }
    // The duration counts from the span's start when there is one: with that start, 3,000,000
    // gives end_time_ 9,000,000.
    if (span_.duration) end_time_ = (span_.start ? start_time_ : offset) + *span_.duration;
}

int64_t RangeGate::PacketTime(const AVPacket& packet) const {
    const int64_t ts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    return av_rescale_q(ts, time_bases_[static_cast<size_t>(packet.stream_index)], kMicroseconds);
}

void RangeGate::Packet(PacketPtr packet) {
    const int64_t time = PacketTime(*packet);
    // When the pictures are done or a span fixes the times, a packet's own time decides it. At or
    // past end_time_ it marks its stream ended, and before start_time_ it is dropped. After the
    // video it goes straight out, as no picture remains to wait for.
    if (video_done_ || !span_.empty()) {
        if (time != AV_NOPTS_VALUE && time >= end_time_) {
            past_end_[static_cast<size_t>(CopiedIndex(packet->stream_index))] = true;
            return;
        }
        if (time != AV_NOPTS_VALUE && time < start_time_) return;
        if (video_done_) {
            Release(std::move(packet));
            return;
        }
    }
    // Even a decided packet is held, so it goes out in time order with the next picture; the
    // window or the pending picture lets it out without one.
    held_.push_back(std::move(packet));
    if (Decided())
        ReleaseBeyondWindow(time);
    else
        DecideBeforeUnreadPicture(time);
}

void RangeGate::ReleaseBeyondWindow(int64_t newest) {
    if (newest == AV_NOPTS_VALUE) return;
    // Example: with newest at 5,000,000 the bound is 3,000,001, so a held packet at 3,000,000 goes
    // out and one at 3,000,001 stays.
    ReleaseHeldBefore(newest - kHeldWindow + 1);
}

void RangeGate::DecideBeforeUnreadPicture(int64_t newest) {
    if (newest == AV_NOPTS_VALUE) return;
    // Picture A or picture B of A:B shows at or after `bound`, so what lies
    // before it is before A (dropped) or before B (kept).
    const int64_t bound = newest - kInterleaveSlack;
    // Before the range has begun, packets far behind the newest cannot belong to it, but only
    // while unread_from_ shows picture first is still unread. Once begun, such packets before the
    // unread closing picture are let out.
    if (!started_ && range_.first > 0) {
        if (unread_from_ <= range_.first) DropHeldBefore(bound);
    } else if (started_ && range_.end && unread_from_ <= *range_.end) {
        ReleaseHeldBefore(bound);
    }
}

RangeGate::Place RangeGate::PlaceOf(int64_t index, int64_t time) const {
    // A span decides by time alone and ignores the index; for a span from 6 s to 9 s, a picture at
    // 9,000,000 is After.
    if (!span_.empty()) return time < start_time_ ? Place::Before : time >= end_time_ ? Place::After : Place::Within;
    if (index < range_.first) return Place::Before;
    if (range_.end && index >= *range_.end) return Place::After;
    return Place::Within;
}

RangeGate::Place RangeGate::Picture(int64_t index, int64_t time) {
    const Place place = PlaceOf(index, time);
    if (place == Place::Before) {
        DropHeldBefore(time);
        return Place::Before;
    }
    if (place == Place::After) {
        // The first picture after a range marks where copied streams end; a
        // span ends at its own end.
        if (span_.empty()) end_time_ = time;
        video_done_ = true;
        ReleaseHeldBefore(end_time_);
        for (const PacketPtr& packet : held_) past_end_[static_cast<size_t>(CopiedIndex(packet->stream_index))] = true;
        held_.clear();
        return Place::After;
    }
    if (!started_) {
        started_ = true;
        // A range starting after frame 0 makes its first picture output time 0 and drops earlier
        // held packets; from frame 0 Open's offset stays and start_time_ stays INT64_MIN.
        if (span_.empty() && range_.first > 0) {
            start_time_ = time;
            offset_ = time;
            DropHeldBefore(time);
        }
    }
    // The packets before this picture enter ready_ ahead of the picture PassPicture queues next.
    ReleaseHeldBefore(time);
    return Place::Within;
}

void RangeGate::PassPicture(std::unique_ptr<VideoFrame> frame) {
    StreamItem item;
    item.frame = std::move(frame);
    ready_.push_back(std::move(item));
}

void RangeGate::VideoEnded() {
    video_done_ = true;
    // INT64_MAX lets every held packet out, except those ReleaseHeldBefore still drops for lying
    // before start_time_.
    ReleaseHeldBefore(INT64_MAX);
}

bool RangeGate::AllPastEnd() const {
    bool all_past_end = true;
    // With no copied streams past_end_ is empty and the result is true.
    for (bool past : past_end_) all_past_end = all_past_end && past;
    return all_past_end;
}

void RangeGate::DropHeldBefore(int64_t time) {
    std::deque<PacketPtr> kept;
    for (PacketPtr& packet : held_) {
        const int64_t t = PacketTime(*packet);
        // Packets without a time are kept, as nothing places them before the range.
        if (t == AV_NOPTS_VALUE || t >= time) kept.push_back(std::move(packet));
    }
    held_.swap(kept);
}

bool RangeGate::Take(StreamItem& item) {
    if (ready_.empty()) return false;
    item = std::move(ready_.front());
    ready_.pop_front();
    return true;
}

void RangeGate::Release(PacketPtr packet) {
    const int input_index = packet->stream_index;
    // offset_ is in microseconds and is rescaled to the packet's stream: 6,000,000 in 1/48000 is a
    // shift of 288,000 ticks.
    const int64_t shift = av_rescale_q(offset_, kMicroseconds, time_bases_[static_cast<size_t>(input_index)]);
    if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts -= shift;
    packet->stream_index = CopiedIndex(input_index);
    StreamItem item;
    item.packet = std::move(packet);
    ready_.push_back(std::move(item));
}

void RangeGate::ReleaseHeldBefore(int64_t time) {
    while (!held_.empty()) {
        const int64_t t = PacketTime(*held_.front());
        // held_ is in read order, so the first timed packet at or after `time` stops the release
        // even if later ones are earlier.
        if (t != AV_NOPTS_VALUE && t >= time) break;
        PacketPtr packet = std::move(held_.front());
        held_.pop_front();
        if (t == AV_NOPTS_VALUE || t >= start_time_) Release(std::move(packet));
    }
}

}  // namespace yc
