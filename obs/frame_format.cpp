/*
 * Translates an OBS async frame into what the colour conversion needs: an FFmpeg pixel format, a
 * ColourTraits description, and an AVFrame that borrows the frame's planes. Callers are expected
 * to call TraitsOf first and build the view only once it has given a format other than
 * AV_PIX_FMT_NONE.
 */
#include "obs/frame_format.h"

#include <media-io/video-io.h>

namespace yc::obs_filter {

AVPixelFormat PixelFormatOf(video_format format) {
    switch (format) {
        case VIDEO_FORMAT_I420: return AV_PIX_FMT_YUV420P;
        case VIDEO_FORMAT_NV12: return AV_PIX_FMT_NV12;
        case VIDEO_FORMAT_YVYU: return AV_PIX_FMT_YVYU422;
        case VIDEO_FORMAT_YUY2: return AV_PIX_FMT_YUYV422;
        case VIDEO_FORMAT_UYVY: return AV_PIX_FMT_UYVY422;
        case VIDEO_FORMAT_RGBA: return AV_PIX_FMT_RGBA;
        case VIDEO_FORMAT_BGRA: return AV_PIX_FMT_BGRA;
        case VIDEO_FORMAT_BGRX: return AV_PIX_FMT_BGR0;
        case VIDEO_FORMAT_Y800: return AV_PIX_FMT_GRAY8;
        case VIDEO_FORMAT_I444: return AV_PIX_FMT_YUV444P;
        case VIDEO_FORMAT_BGR3: return AV_PIX_FMT_BGR24;
        case VIDEO_FORMAT_I422: return AV_PIX_FMT_YUV422P;
        case VIDEO_FORMAT_I40A: return AV_PIX_FMT_YUVA420P;
        case VIDEO_FORMAT_I42A: return AV_PIX_FMT_YUVA422P;
        case VIDEO_FORMAT_YUVA: return AV_PIX_FMT_YUVA444P;
        case VIDEO_FORMAT_I010: return AV_PIX_FMT_YUV420P10LE;
        case VIDEO_FORMAT_P010: return AV_PIX_FMT_P010LE;
        case VIDEO_FORMAT_I210: return AV_PIX_FMT_YUV422P10LE;
        case VIDEO_FORMAT_I412: return AV_PIX_FMT_YUV444P12LE;
        case VIDEO_FORMAT_YA2L: return AV_PIX_FMT_YUVA444P12LE;
        // Any OBS format not listed above, for example packed AYUV, yields AV_PIX_FMT_NONE, which
        // TraitsOf turns into nullopt.
        default: return AV_PIX_FMT_NONE;
    }
}

std::optional<ColourTraits> TraitsOf(const obs_source_frame& frame) {
    ColourTraits traits;
    traits.format = PixelFormatOf(frame.format);
    if (traits.format == AV_PIX_FMT_NONE || frame.width < 1 || frame.height < 1) return std::nullopt;
    const bool yuv = format_is_yuv(frame.format);
    // The matrix converts RGB frames only (YCbCr stays YCbCr on the way to
    // the host's image), and RGB frames carry none.
    traits.matrix = UntaggedMatrix(static_cast<int>(frame.height));
    // Grey frames carry their range as YCbCr ones do; RGB is always full.
    traits.full_range = yuv || frame.format == VIDEO_FORMAT_Y800 ? frame.full_range : true;
    traits.siting = AVCHROMA_LOC_LEFT;
    return traits;
}

AVFrame ViewOf(const obs_source_frame& frame, AVPixelFormat format) {
    // Value-initialised so the fields not set below stay zero; the view holds no buffer references
    // and is valid only while the OBS frame's planes are.
    AVFrame view{};
    for (int plane = 0; plane < 4 && plane < MAX_AV_PLANES; ++plane) {
        view.data[plane] = frame.data[plane];
        view.linesize[plane] = static_cast<int>(frame.linesize[plane]);
    }
    view.width = static_cast<int>(frame.width);
    view.height = static_cast<int>(frame.height);
    view.format = format;
    return view;
}

}  // namespace yc::obs_filter
