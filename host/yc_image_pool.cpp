#include "host/yc_image_pool.h"

#include <utility>

namespace yc {

void ImageShelf::Return(std::vector<PixelYC> pixels) noexcept {
    if (pixels.capacity() == 0) return;
    std::lock_guard lock(mutex_);
    try {
        buffers_.push_back(std::move(pixels));
    } catch (...) {
        // No room to keep it: the buffer is freed instead.
    }
}

std::vector<PixelYC> ImageShelf::Take() {
    std::lock_guard lock(mutex_);
    if (buffers_.empty()) return {};
    std::vector<PixelYC> pixels = std::move(buffers_.back());
    buffers_.pop_back();
    return pixels;
}

size_t ImageShelf::waiting() const {
    std::lock_guard lock(mutex_);
    return buffers_.size();
}

YcImagePool::YcImagePool() : shelf_(std::make_shared<ImageShelf>()) {}

YcImage YcImagePool::Take(int32_t width, int32_t height, int32_t pitch) {
    std::vector<PixelYC> pixels = shelf_->Take();
    const bool reused = !pixels.empty();
    YcImage image(width, height, pitch, std::move(pixels), shelf_);
    // A buffer that held an image of another shape has pixels of it where
    // the padding now is.
    if (reused && pitch > width) image.FillPadding(PixelYC{});
    return image;
}

}  // namespace yc
