/*
 * Moves each packet by the running join offset. For continuous streams of formats that may jump,
 * it also compares the packet with its stream's expected next timestamp and grows the offset to
 * close any jump. Reset must size the per-stream table before Join, which indexes it by the
 * packet's stream index.
 */
#include "tools/media/input/timestamp_joiner.h"

#include <algorithm>

namespace yc {

void TimestampJoiner::Reset(size_t streams) {
    offset_ = 0;
    next_dts_.assign(streams, AV_NOPTS_VALUE);
}

void TimestampJoiner::Join(AVPacket& packet, AVRational time_base, bool may_jump, bool continuous) {
    const int64_t shift = av_rescale_q(offset_, kMicroseconds, time_base);
    if (packet.pts != AV_NOPTS_VALUE) packet.pts += shift;
    if (packet.dts != AV_NOPTS_VALUE) packet.dts += shift;
    const int64_t ts = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    if (ts == AV_NOPTS_VALUE) return;
    int64_t& expected = next_dts_[static_cast<size_t>(packet.stream_index)];
    const int64_t now = av_rescale_q(ts, time_base, kMicroseconds);
    if (may_jump && continuous && expected != AV_NOPTS_VALUE) {
        constexpr int64_t kBack = AV_TIME_BASE / 10;
        constexpr int64_t kAhead = 10LL * AV_TIME_BASE;
        // Example: expected is 5.00 s and a restarted piece gives now = 0.04 s, below 4.90 s, so
        // delta is 4.96 s. The offset grows by that much and the packet lands at 5.00 s, as do all
        // later ones.
        if (now < expected - kBack || now > expected + kAhead) {
            const int64_t delta = expected - now;
            offset_ += delta;
            const int64_t ticks = av_rescale_q(delta, kMicroseconds, time_base);
            if (packet.pts != AV_NOPTS_VALUE) packet.pts += ticks;
            if (packet.dts != AV_NOPTS_VALUE) packet.dts += ticks;
            expected = now + delta;
        }
    }
    const int64_t at = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
    const int64_t step = packet.duration > 0 ? packet.duration : 0;
    // The expectation never moves back. It becomes the later of the old value and this packet's
    // end, its timestamp plus any positive duration.
    expected =
        std::max(expected == AV_NOPTS_VALUE ? INT64_MIN : expected, av_rescale_q(at + step, time_base, kMicroseconds));
}

}  // namespace yc
