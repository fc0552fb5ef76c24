/*
 * Wraps an FFmpeg input context: it opens and probes the input, then reads packets. For each
 * packet it notes how far into the bytes it reaches and passes its timestamps through the joiner.
 * Afterwards it can check whether the container ended whole. Standard input is read through a
 * StandardInput reader, and a file through FFmpeg's own I/O, with its ends reread by FileEnds.
 */
#include "tools/media/input/demuxer.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "tools/frame_limits.h"
#include "tools/media/ffmpeg/stream_kinds.h"

namespace yc {

Demuxer::Demuxer(const std::string& url, const std::string& path) : url_(url) {
    if (url == "pipe:0") {
        // Read through our own reader, which keeps what the end check needs.
        standard_input_ = std::make_unique<StandardInput>();
        format_ = avformat_alloc_context();
        if (!format_) throw std::runtime_error("out of memory opening " + path);
        // The context is allocated first so that it has the custom reader before
        // avformat_open_input opens it.
        format_->pb = standard_input_->io();
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    int error = avformat_open_input(&format_, url.c_str(), nullptr, nullptr);
    if (error >= 0) {
        // Probing decodes a first picture: its size is refused before the
        // decoder allocates it (a small PNG may declare 16000x16000).
        std::vector<AVDictionary*> probe_options(format_->nb_streams, nullptr);
        // One dictionary per stream found at opening. Each one caps the probe decoder's picture
        // size at kMaxFramePixels.
        for (AVDictionary*& options : probe_options) av_dict_set_int(&options, "max_pixels", kMaxFramePixels, 0);
        error = avformat_find_stream_info(format_, probe_options.data());
        for (AVDictionary*& options : probe_options) av_dict_free(&options);
    }
    if (error < 0) {
        avformat_close_input(&format_);
        throw std::runtime_error("cannot read " + path + ": " + AvErrorText(error));
    }
    joiner_.Reset(format_->nb_streams);
}

Demuxer::~Demuxer() { avformat_close_input(&format_); }

int Demuxer::Read(AVPacket& packet) {
    const int error = av_read_frame(format_, &packet);
    if (error < 0) return error;
    // packet.pos is -1 when unknown. For example, a packet at 1000 of 500 bytes sets the end to
    // 1500, unless an earlier packet already reached further.
    if (packet.pos >= 0) last_packet_end_ = std::max(last_packet_end_, packet.pos + packet.size);
    const AVStream& stream = *format_->streams[packet.stream_index];
    joiner_.Join(packet, stream.time_base, (format_->iformat->flags & AVFMT_TS_DISCONT) != 0,
                 KindOf(stream.codecpar->codec_type).continuous);
    return 0;
}

std::string Demuxer::MissingEnd() const {
    // If FileEnds cannot find the size of url_, it returns an unknown size, and then each check in
    // MissingEnd reports nothing.
    const InputEnds ends = standard_input_ ? standard_input_->ends() : FileEnds(url_);
    return yc::MissingEnd(*format_->iformat, ends, last_packet_end_);
}

bool Demuxer::SeekBefore(int stream, int64_t timestamp) {
    if (av_seek_frame(format_, stream, timestamp, AVSEEK_FLAG_BACKWARD) < 0) return false;
    // After a seek the joiner starts afresh, because the timestamps it had joined so far no longer
    // follow on.
    joiner_.Reset(format_->nb_streams);
    return true;
}

}  // namespace yc
