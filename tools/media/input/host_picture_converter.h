// Turns the decoded pictures of one video stream into the host's working
// image: straight through the colour converter for the formats it reads,
// and through swscale to 16-bit RGB first for the rest (palettes, Bayer,
// floating point and the like).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/yc_image_pool.h"
#include "tools/media/conversion/colour_conversion.h"
#include "tools/media/ffmpeg/stream_info.h"

namespace yc {

class HostPictureConverter {
public:
    // Set up for the stream whose first decoded picture is `first`; the
    // images get the row pitch `pitch` (0: DefaultPitch of the width).
    // `lanes` pictures may be converted at once, each on `threads` threads.
    // Throws std::runtime_error naming `path` (as messages name the input).
    HostPictureConverter(const AVFrame& first, int32_t pitch, const std::string& path, int lanes, int threads);
    ~HostPictureConverter();
    HostPictureConverter(const HostPictureConverter&) = delete;
    HostPictureConverter& operator=(const HostPictureConverter&) = delete;

    // What the converter reads: the stream's own format, or 16-bit RGB
    // where swscale unpacks it first.
    const ColourTraits& traits() const { return traits_; }
    int lanes() const { return static_cast<int>(lanes_.size()); }
    // Makes frame.image (and frame.alpha) from frame.decoded, with the
    // converter of `lane` (0..lanes()-1), which no other call uses meanwhile.
    void Convert(VideoFrame& frame, int lane);

private:
    std::string path_;
    int32_t pitch_;
    ColourTraits traits_;
    // What one conversion at a time works with.
    struct Lane {
        Lane() = default;
        ~Lane();
        Lane(const Lane&) = delete;
        Lane& operator=(const Lane&) = delete;
        SwsContext* sws = nullptr;
        AVFrame* unpacked = nullptr;  // swscale's 16-bit RGB picture
        std::unique_ptr<ColourConverter> converter;
    };
    std::vector<std::unique_ptr<Lane>> lanes_;
    // The converter writes every pixel of an image: those of earlier frames
    // are used again, uncleared.
    YcImagePool images_;
};

}  // namespace yc
