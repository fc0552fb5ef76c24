// An image in the host's working format: rows of PixelYC with a row pitch
// that may exceed the width.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "frame/host_contract.h"

namespace yc {

// The row pitch of an image whose pitch nobody chose (no --pitch): the
// width rounded up to a multiple of 32 pixels, so that every row starts on
// the same alignment as the first.
constexpr int32_t DefaultPitch(int32_t width) { return (width + 31) / 32 * 32; }

class ImageShelf;

class YcImage {
public:
    YcImage() = default;
    // Every pixel zero. Throws std::invalid_argument unless width, height >= 1
    // and pitch >= width.
    YcImage(int32_t width, int32_t height, int32_t pitch);
    // An image from a YcImagePool goes back to its shelf when it ends; a copy
    // is a plain image of its own.
    ~YcImage();
    YcImage(const YcImage& other);
    YcImage& operator=(const YcImage& other);
    YcImage(YcImage&& other) noexcept;
    YcImage& operator=(YcImage&& other) noexcept;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t pitch() const { return pitch_; }
    PixelYC* data() { return pixels_.data(); }
    const PixelYC* data() const { return pixels_.data(); }
    PixelYC* row(int32_t y) { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch_); }
    const PixelYC* row(int32_t y) const {
        return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch_);
    }

    // Copies between this image and packed rows (pitch = width).
    void LoadPacked(const PixelYC* packed);
    void StorePacked(PixelYC* packed) const;
    // Sets the pixels between width and pitch in every row.
    void FillPadding(PixelYC value);

    void swap(YcImage& other) noexcept;

private:
    friend class YcImagePool;
    // The pixels of `storage` as they are (resized to pitch * height), to
    // return to `shelf` at the end.
    YcImage(int32_t width, int32_t height, int32_t pitch, std::vector<PixelYC> storage,
            std::shared_ptr<ImageShelf> shelf);
    void Release() noexcept;
    static void CheckShape(int32_t width, int32_t height, int32_t pitch);

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t pitch_ = 0;
    std::vector<PixelYC> pixels_;
    std::shared_ptr<ImageShelf> shelf_;
};

}  // namespace yc
