// Decodes the packets of the video stream chosen for filtering.
#pragma once

#include <string>

#include "tools/media/ffmpeg/ffmpeg.h"

namespace yc {

class VideoDecoder {
public:
    // Opens a decoder for `stream`; `path` names the input in messages.
    // Throws std::runtime_error: no decoder for its codec, or the decoder
    // refuses the stream.
    VideoDecoder(const AVStream& stream, const std::string& path);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // FFmpeg's send/receive pair: 0, AVERROR(EAGAIN), AVERROR_EOF or an
    // error. A null packet starts draining the pictures still inside.
    int Send(const AVPacket* packet) { return avcodec_send_packet(context_, packet); }
    int Receive(AVFrame& frame) { return avcodec_receive_frame(context_, &frame); }
    // Forgets everything sent so far (after a seek).
    void Flush() { avcodec_flush_buffers(context_); }

private:
    AVCodecContext* context_ = nullptr;
};

}  // namespace yc
