/*
 * Builds one conversion lane per picture that may be converted at once. Each lane has its own
 * swscale context, unpacking frame and colour converter, and all of them share the traits decided
 * from the first picture and one image pool. Convert takes an image from the pool and converts the
 * decoded picture into it, either directly or through a 16-bit planar RGB frame from swscale. It
 * then drops the decoded picture.
 */
#include "tools/media/input/host_picture_converter.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace yc {

HostPictureConverter::HostPictureConverter(const AVFrame& first, int32_t pitch, const std::string& path, int lanes,
                                           int threads)
    : path_(path), pitch_(pitch) {
    const AVPixelFormat format = static_cast<AVPixelFormat>(first.format);
    const bool direct = ColourConverter::IsDirectFormat(format);
    // Unpacked pictures are GBRP16, which is RGB and so counts as full range whatever the source
    // said. A direct format keeps its own range.
    traits_.format = direct ? format : AV_PIX_FMT_GBRP16;
    traits_.matrix = MatrixFor(first.colorspace, first.height);
    traits_.full_range = direct ? IsFullRange(format, first.color_range) : true;
    traits_.siting = first.chroma_location == AVCHROMA_LOC_UNSPECIFIED ? AVCHROMA_LOC_LEFT : first.chroma_location;
    for (int i = 0; i < std::max(1, lanes); ++i) {
        auto lane = std::make_unique<Lane>();
        if (!direct) {
            // The input and output sizes are the same, so swscale only changes the pixel layout.
            // Point sampling with accurate, bit-exact rounding keeps the output reproducible.
            lane->sws = sws_getContext(first.width, first.height, format, first.width, first.height, AV_PIX_FMT_GBRP16,
                                       SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
            if (lane->sws == nullptr)
                throw std::runtime_error("cannot read " + path + ": its pixel format " +
                                         (av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "?") +
                                         " is not supported");
            lane->unpacked = av_frame_alloc();
            if (!lane->unpacked) throw std::runtime_error("out of memory opening " + path);
        }
        lane->converter = std::make_unique<ColourConverter>(traits_, first.width, first.height, threads);
        lanes_.push_back(std::move(lane));
    }
}

HostPictureConverter::~HostPictureConverter() = default;

HostPictureConverter::Lane::~Lane() {
    sws_freeContext(sws);
    av_frame_free(&unpacked);
}

void HostPictureConverter::Convert(VideoFrame& frame, int lane_number) {
    // at() throws std::out_of_range for a lane number outside 0..lanes()-1.
    Lane& lane = *lanes_.at(static_cast<size_t>(lane_number));
    const AVFrame& decoded = *frame.decoded;
    try {
        // An allocation failure becomes a runtime_error that names the picture size, e.g. "out of
        // memory allocating a 1920x1080 frame".
        frame.image = images_.Take(decoded.width, decoded.height, pitch_ > 0 ? pitch_ : DefaultPitch(decoded.width));
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("out of memory allocating a " + std::to_string(decoded.width) + "x" +
                                 std::to_string(decoded.height) + " frame");
    }
    // Alpha is written only when the converter's format carries it; otherwise frame.alpha is not
    // passed on.
    std::vector<uint16_t>* alpha = lane.converter->has_alpha() ? &frame.alpha : nullptr;
    if (lane.sws != nullptr) {
        // The previous buffer is released, and a new one sized from this picture is allocated each
        // time.
        av_frame_unref(lane.unpacked);
        lane.unpacked->format = AV_PIX_FMT_GBRP16;
        lane.unpacked->width = decoded.width;
        lane.unpacked->height = decoded.height;
        if (av_frame_get_buffer(lane.unpacked, 0) < 0)
            throw std::runtime_error("out of memory converting the pictures of " + path_);
        const int error = sws_scale_frame(lane.sws, lane.unpacked, &decoded);
        if (error < 0) throw std::runtime_error("cannot convert the pictures of " + path_ + ": " + AvErrorText(error));
        lane.converter->ToHost(*lane.unpacked, frame.image, alpha);
    } else {
        try {
            lane.converter->ToHost(decoded, frame.image, alpha);
        } catch (const std::runtime_error& error) {
            throw std::runtime_error("cannot read " + path_ + ": " + error.what());
        }
    }
    // The decoded picture is released once it has been converted, so only the host image travels
    // on down the pipeline.
    frame.decoded.reset();
}

}  // namespace yc
