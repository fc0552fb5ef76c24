/*
 * Holds a pitched image of PixelYC in a vector, optionally tied to an ImageShelf that gets the
 * vector back when the image ends. Both constructors check the shape and size the vector to pitch
 * * height. Copies drop the shelf, while moves and swap carry it. Release is the one way out: the
 * destructor and move assignment call it, and copy assignment reaches it through the destructor of
 * the swapped-out temporary.
 */
#include "host/yc_image.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "host/yc_image_pool.h"

namespace yc {

void YcImage::CheckShape(int32_t width, int32_t height, int32_t pitch) {
    if (width < 1 || height < 1)
        throw std::invalid_argument("image size " + std::to_string(width) + "x" + std::to_string(height) + " is empty");
    if (pitch < width)
        throw std::invalid_argument("row pitch " + std::to_string(pitch) + " is smaller than the width " +
                                    std::to_string(width));
}

YcImage::YcImage(int32_t width, int32_t height, int32_t pitch) : width_(width), height_(height), pitch_(pitch) {
    CheckShape(width, height, pitch);
    // Example: width 1000 with DefaultPitch 1024 and height 2 gives 2048 pixels; the 24 columns
    // past the width in each row are padding.
    pixels_.resize(static_cast<size_t>(pitch) * static_cast<size_t>(height));
}

YcImage::YcImage(int32_t width, int32_t height, int32_t pitch, std::vector<PixelYC> storage,
                 std::shared_ptr<ImageShelf> shelf)
    : width_(width), height_(height), pitch_(pitch), pixels_(std::move(storage)), shelf_(std::move(shelf)) {
    CheckShape(width, height, pitch);
    // Resize keeps a reused buffer's contents and only adds value-initialized elements if it must
    // grow, so old pixels remain; if CheckShape throws, the destructor never runs and the buffer
    // is freed rather than returned to the shelf.
    pixels_.resize(static_cast<size_t>(pitch) * static_cast<size_t>(height));
}

YcImage::~YcImage() { Release(); }

YcImage::YcImage(const YcImage& other)
    : width_(other.width_), height_(other.height_), pitch_(other.pitch_), pixels_(other.pixels_) {}

YcImage& YcImage::operator=(const YcImage& other) {
    if (this != &other) {
        YcImage copy(other);
        swap(copy);
    }
    return *this;
}

YcImage::YcImage(YcImage&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      pitch_(std::exchange(other.pitch_, 0)),
      pixels_(std::move(other.pixels_)),
      shelf_(std::move(other.shelf_)) {}

YcImage& YcImage::operator=(YcImage&& other) noexcept {
    if (this != &other) {
        Release();
        YcImage moved(std::move(other));
        swap(moved);
    }
    return *this;
}

void YcImage::Release() noexcept {
    if (shelf_) shelf_->Return(std::move(pixels_));
    shelf_.reset();
    pixels_ = {};
    width_ = height_ = pitch_ = 0;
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
    shelf_.swap(other.shelf_);
}

}  // namespace yc
