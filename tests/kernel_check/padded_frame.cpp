/*
 * Lays a packed image into a padded edit image and reads both images back as the frame now
 * designates them; both buffers start as padding, so every pixel past the width stays the marker.
 */
#include "kernel_check/padded_frame.h"

namespace kernel_check {

PaddedFrame::PaddedFrame(int32_t width, int32_t height, int32_t pitch, const std::vector<PixelYC>& packed)
    : first_(static_cast<size_t>(pitch) * static_cast<size_t>(height), kPaddingPixel),
      second_(first_.size(), kPaddingPixel),
      info_{0, first_.data(), second_.data(), width, height, pitch} {
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            first_[static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x)] =
                packed[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

std::vector<PixelYC> PaddedFrame::Images() const {
    const size_t size = first_.size();
    // Reads through info_, so swapped edit and scratch pointers are followed.
    std::vector<PixelYC> images(info_.edit, info_.edit + size);
    images.insert(images.end(), info_.scratch, info_.scratch + size);
    return images;
}

}  // namespace kernel_check
