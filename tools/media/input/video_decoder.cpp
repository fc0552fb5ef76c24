#include "tools/media/input/video_decoder.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "tools/frame_limits.h"

namespace yc {

namespace {

// A decoder that decodes a picture per thread (H.264, HEVC, VP9 and most
// inter-frame codecs) holds a picture and its side data per thread beside
// the ones it refers to: 12 MB and more each at 4K. The filter takes far
// longer over a picture than decoding it, so a few threads keep up; one per
// core only holds more pictures. Decoders that split a picture among
// threads hold no more for it and keep one per core.
constexpr int kPictureThreads = 4;

int DecoderThreads(const AVCodec& codec) {
    if (!(codec.capabilities & AV_CODEC_CAP_FRAME_THREADS)) return 0;  // FFmpeg's choice: one per core
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::min(cores, kPictureThreads);
}

}  // namespace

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
        context_->thread_count = DecoderThreads(*codec);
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
