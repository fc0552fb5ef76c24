// Reading a picture's samples component by component, for tests that
// compare conversions: FFmpeg's own line reader, whatever the layout.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/media/ffmpeg/ffmpeg.h"

namespace yc::testing {

// Number of samples per line and lines of component c.
inline std::pair<int, int> ComponentSize(const AVPixFmtDescriptor* desc, int c, int width, int height) {
    const bool chroma = (c == 1 || c == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB) && desc->nb_components > 2;
    return {chroma ? AV_CEIL_RSHIFT(width, desc->log2_chroma_w) : width,
            chroma ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height};
}

// Every sample of component c, line after line.
inline std::vector<uint16_t> ReadComponent(const AVFrame& frame, int c) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    const auto [w, h] = ComponentSize(desc, c, frame.width, frame.height);
    std::vector<uint16_t> values(static_cast<size_t>(w) * static_cast<size_t>(h));
    const uint8_t* data[4] = {frame.data[0], frame.data[1], frame.data[2], frame.data[3]};
    for (int y = 0; y < h; ++y)
        av_read_image_line2(values.data() + static_cast<size_t>(y) * static_cast<size_t>(w), data, frame.linesize, desc,
                            0, y, c, w, 0, 2);
    return values;
}

}  // namespace yc::testing
