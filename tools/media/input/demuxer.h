// Opens an input with FFmpeg and reads its packets, the pieces of a
// recording whose clock restarts (MPEG-TS) joined end to end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/media/ffmpeg/ffmpeg.h"
#include "tools/media/input/standard_input.h"
#include "tools/media/input/timestamp_joiner.h"

namespace yc {

class Demuxer {
public:
    // Opens `url` ("pipe:0": standard input) and probes its streams;
    // `path` names the input in messages. Throws std::runtime_error.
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
    // Once Read() has returned AVERROR_EOF: why the container's structure
    // says the input is not whole, or empty (see container_end.h).
    std::string MissingEnd() const;

private:
    std::string url_;
    std::unique_ptr<StandardInput> standard_input_;  // for "pipe:0"; outlives format_
    AVFormatContext* format_ = nullptr;
    int64_t last_packet_end_ = -1;  // the byte after the furthest packet read
    TimestampJoiner joiner_;
};

}  // namespace yc
