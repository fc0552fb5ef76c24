#include "host/yc_image.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace yc {

YcImage::YcImage(int32_t width, int32_t height, int32_t pitch) : width_(width), height_(height), pitch_(pitch) {
    if (width < 1 || height < 1)
        throw std::invalid_argument("image size " + std::to_string(width) + "x" + std::to_string(height) + " is empty");
    if (pitch < width)
        throw std::invalid_argument("row pitch " + std::to_string(pitch) + " is smaller than the width " +
                                    std::to_string(width));
    pixels_.resize(static_cast<size_t>(pitch) * static_cast<size_t>(height));
}

void YcImage::LoadPacked(const PixelYC* packed) {
    for (int32_t y = 0; y < height_; ++y)
        std::copy_n(packed + static_cast<size_t>(y) * static_cast<size_t>(width_), width_, row(y));
}

void YcImage::StorePacked(PixelYC* packed) const {
    for (int32_t y = 0; y < height_; ++y)
        std::copy_n(row(y), width_, packed + static_cast<size_t>(y) * static_cast<size_t>(width_));
}

void YcImage::FillPadding(PixelYC value) {
    for (int32_t y = 0; y < height_; ++y) std::fill(row(y) + width_, row(y) + pitch_, value);
}

void YcImage::swap(YcImage& other) noexcept {
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(pitch_, other.pitch_);
    pixels_.swap(other.pixels_);
}

}  // namespace yc
