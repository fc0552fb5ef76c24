#include "tools/media/input/host_picture_converter.h"

#include <new>
#include <stdexcept>

namespace yc {

HostPictureConverter::HostPictureConverter(const AVFrame& first, int32_t pitch, const std::string& path, int threads)
    : path_(path), pitch_(pitch) {
    const AVPixelFormat format = static_cast<AVPixelFormat>(first.format);
    const bool direct = ColourConverter::IsDirectFormat(format);
    traits_.format = direct ? format : AV_PIX_FMT_GBRP16;
    traits_.matrix = MatrixFor(first.colorspace, first.height);
    traits_.full_range = direct ? IsFullRange(format, first.color_range) : true;
    traits_.siting = first.chroma_location == AVCHROMA_LOC_UNSPECIFIED ? AVCHROMA_LOC_LEFT : first.chroma_location;
    if (!direct) {
        sws_ = sws_getContext(first.width, first.height, format, first.width, first.height, AV_PIX_FMT_GBRP16,
                              SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
        if (sws_ == nullptr)
            throw std::runtime_error("cannot read " + path + ": its pixel format " +
                                     (av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "?") +
                                     " is not supported");
        unpacked_ = av_frame_alloc();
        if (!unpacked_) {
            sws_freeContext(sws_);
            throw std::runtime_error("out of memory opening " + path);
        }
    }
    try {
        converter_ = std::make_unique<ColourConverter>(traits_, first.width, first.height, threads);
    } catch (...) {
        sws_freeContext(sws_);
        av_frame_free(&unpacked_);
        throw;
    }
}

HostPictureConverter::~HostPictureConverter() {
    sws_freeContext(sws_);
    av_frame_free(&unpacked_);
}

void HostPictureConverter::Convert(VideoFrame& frame) {
    const AVFrame& decoded = *frame.decoded;
    try {
        frame.image = images_.Take(decoded.width, decoded.height, pitch_ > 0 ? pitch_ : DefaultPitch(decoded.width));
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("out of memory allocating a " + std::to_string(decoded.width) + "x" +
                                 std::to_string(decoded.height) + " frame");
    }
    std::vector<uint16_t>* alpha = converter_->has_alpha() ? &frame.alpha : nullptr;
    if (sws_ != nullptr) {
        av_frame_unref(unpacked_);
        unpacked_->format = AV_PIX_FMT_GBRP16;
        unpacked_->width = decoded.width;
        unpacked_->height = decoded.height;
        if (av_frame_get_buffer(unpacked_, 0) < 0)
            throw std::runtime_error("out of memory converting the pictures of " + path_);
        const int error = sws_scale_frame(sws_, unpacked_, &decoded);
        if (error < 0) throw std::runtime_error("cannot convert the pictures of " + path_ + ": " + AvErrorText(error));
        converter_->ToHost(*unpacked_, frame.image, alpha);
    } else {
        try {
            converter_->ToHost(decoded, frame.image, alpha);
        } catch (const std::runtime_error& error) {
            throw std::runtime_error("cannot read " + path_ + ": " + error.what());
        }
    }
    frame.decoded.reset();
}

}  // namespace yc
