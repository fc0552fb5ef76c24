// Converts one text subtitle stream to the text format a container holds
// (ffmpeg -c:s mov_text, -c:s webvtt): decodes each copied packet to
// FFmpeg's styled text and encodes it again, keeping its start and
// duration.
#pragma once

#include <functional>
#include <string>

#include "tools/media/ffmpeg/stream_info.h"

namespace yc {

class SubtitleTranscoder {
public:
    using PacketHandler = std::function<void(AVPacket&)>;

    // Throws std::runtime_error naming the stream and the reason.
    SubtitleTranscoder(const AVCodec& encoder, const CopiedStream& source, const std::string& output_name);
    ~SubtitleTranscoder();
    SubtitleTranscoder(const SubtitleTranscoder&) = delete;
    SubtitleTranscoder& operator=(const SubtitleTranscoder&) = delete;

    // The encoder, for the output stream's parameters; packets come in its
    // time base (milliseconds).
    const AVCodecContext& context() const { return *encoder_; }
    // A packet of the source stream, timestamps in its time base.
    void Send(const AVPacket& packet, const PacketHandler& handler);

private:
    void Close();

    std::string what_;  // "the subtitles of stream #2 (subrip) as mov_text for out.mp4"
    AVRational source_time_base_{1, 1000};
    AVCodecContext* decoder_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
};

}  // namespace yc
