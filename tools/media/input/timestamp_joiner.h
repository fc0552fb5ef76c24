// MPEG-TS recordings joined end to end (and other inputs whose format says
// timestamps may jump) restart their clock where the pieces meet. The
// joiner shifts every packet by the offset that joins the pieces so far,
// and finds a new join where a stream's timestamps jump back by more than a
// tenth of a second, or ahead by more than ten seconds, from where its next
// packet was expected: the stream then continues where it left off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/media/ffmpeg/stream_info.h"

namespace yc {

class TimestampJoiner {
public:
    // Forgets the joins and expectations: for a new input of `streams`
    // streams, or after a seek.
    void Reset(size_t streams);

    // Shifts `packet` (in `time_base`) onto the joined time line. Only
    // formats whose timestamps may jump (`may_jump`) and streams that run
    // without gaps (`continuous`: video and sound; subtitles have gaps)
    // find joins; every packet moves by the joins found.
    void Join(AVPacket& packet, AVRational time_base, bool may_jump, bool continuous);

private:
    int64_t offset_ = 0;             // in AV_TIME_BASE units
    std::vector<int64_t> next_dts_;  // per stream, in AV_TIME_BASE units, or AV_NOPTS_VALUE
};

}  // namespace yc
