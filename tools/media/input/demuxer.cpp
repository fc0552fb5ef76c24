#include "tools/media/input/demuxer.h"

#include <stdexcept>
#include <vector>

#include "tools/frame_limits.h"
#include "tools/media/ffmpeg/stream_kinds.h"

namespace yc {

Demuxer::Demuxer(const std::string& url, const std::string& path) {
    int error = avformat_open_input(&format_, url.c_str(), nullptr, nullptr);
    if (error >= 0) {
        // Probing decodes a first picture: its size is refused before the
        // decoder allocates it (a small PNG may declare 16000x16000).
        std::vector<AVDictionary*> probe_options(format_->nb_streams, nullptr);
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
    const AVStream& stream = *format_->streams[packet.stream_index];
    joiner_.Join(packet, stream.time_base, (format_->iformat->flags & AVFMT_TS_DISCONT) != 0,
                 KindOf(stream.codecpar->codec_type).continuous);
    return 0;
}

bool Demuxer::SeekBefore(int stream, int64_t timestamp) {
    if (av_seek_frame(format_, stream, timestamp, AVSEEK_FLAG_BACKWARD) < 0) return false;
    joiner_.Reset(format_->nb_streams);
    return true;
}

}  // namespace yc
