#include "tools/media/input/video_decoder.h"

#include <stdexcept>

#include "tools/frame_limits.h"

namespace yc {

VideoDecoder::VideoDecoder(const AVStream& stream, const std::string& path) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr)
        throw std::runtime_error("cannot read " + path + ": no decoder for its " +
                                 avcodec_get_name(stream.codecpar->codec_id) + " video");
    context_ = avcodec_alloc_context3(codec);
    if (!context_) throw std::runtime_error("out of memory opening " + path);
    int error = avcodec_parameters_to_context(context_, stream.codecpar);
    if (error >= 0) {
        context_->max_pixels = kMaxFramePixels;
        context_->thread_count = 0;  // one per core
        context_->pkt_timebase = stream.time_base;
        error = avcodec_open2(context_, codec, nullptr);
        if (error < 0) {
            avcodec_free_context(&context_);
            throw std::runtime_error(std::string("cannot decode the ") + codec->name + " video of " + path + ": " +
                                     AvErrorText(error));
        }
    }
    if (error < 0) {
        avcodec_free_context(&context_);
        throw std::runtime_error("cannot read " + path + ": " + AvErrorText(error));
    }
}

VideoDecoder::~VideoDecoder() { avcodec_free_context(&context_); }

}  // namespace yc
