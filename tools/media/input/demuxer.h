// Opens an input with FFmpeg and reads its packets, the pieces of a
// recording whose clock restarts (MPEG-TS) joined end to end.
#pragma once

#include <cstdint>
#include <string>

#include "tools/media/ffmpeg/ffmpeg.h"
#include "tools/media/input/timestamp_joiner.h"

namespace yc {

class Demuxer {
public:
    // Opens `url` and probes its streams; `path` names the input in
    // messages. Throws std::runtime_error.
    Demuxer(const std::string& url, const std::string& path);
    ~Demuxer();
    Demuxer(const Demuxer&) = delete;
    Demuxer& operator=(const Demuxer&) = delete;

    AVFormatContext* format() const { return format_; }
    // The next packet, its timestamps joined: 0, AVERROR_EOF or an error.
    int Read(AVPacket& packet);
    // Seeks `stream` to the keyframe at or before `timestamp`; false when
    // the input cannot seek there.
    bool SeekBefore(int stream, int64_t timestamp);

private:
    AVFormatContext* format_ = nullptr;
    TimestampJoiner joiner_;
};

}  // namespace yc
