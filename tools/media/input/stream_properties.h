// What the output keeps of the video stream besides its pictures: field
// order, disposition, tags, side data (HDR10 descriptions included, from
// the first picture where the stream has none) and the chapters, moved to
// the output's time line.
#pragma once

#include <cstdint>

#include "tools/media/ffmpeg/stream_info.h"

namespace yc {

// Fills those fields of `info` from the input `format`, its `video` stream
// and first decoded `picture`. Chapters are shifted by `offset` (in
// AV_TIME_BASE units: where the output's time line starts) and clipped to
// `range`, or to `span` when it is not empty; `info.frame_rate` must be set.
void CopyStreamProperties(const AVFormatContext& format, const AVStream& video, const AVFrame& picture,
                          FrameRange range, const TimeSpan& span, int64_t offset, StreamInfo& info);

}  // namespace yc
