// A frame as the host lays it out: edit and scratch images of width x height
// pixels with a row pitch of at least the width. The pixels past the width
// of every row hold a marker that no plug-in may touch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/host_contract.h"
#include "pixel.h"

namespace yc::testing {

inline constexpr PixelYC kPaddingMarker = {0x5A5A, -0x2323, 0x1111};

class PaddedFrame {
public:
    // Both images start as `fill`, padding aside.
    PaddedFrame(int width, int height, int pitch, PixelYC fill = PixelYC{0, 0, 0})
        : width_(width),
          height_(height),
          pitch_(pitch),
          edit_(static_cast<size_t>(pitch) * static_cast<size_t>(height), kPaddingMarker),
          scratch_(edit_) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) edit_[Index(x, y)] = scratch_[Index(x, y)] = fill;
        info_ = FrameInfo{0, edit_.data(), scratch_.data(), width, height, pitch};
    }
    // A frame whose edit image holds `packed` (width x height, row after row).
    PaddedFrame(const std::vector<PixelYC>& packed, int width, int height, int pitch)
        : PaddedFrame(width, height, pitch) {
        Load(packed);
    }
    PaddedFrame(const PaddedFrame&) = delete;
    PaddedFrame& operator=(const PaddedFrame&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int pitch() const { return pitch_; }
    // What the plug-in's frame callback receives.
    FrameInfo* info() { return &info_; }

    // The visible pixels of the edit image, as the frame was built.
    void Load(const std::vector<PixelYC>& packed) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) edit_[Index(x, y)] = packed[static_cast<size_t>(y * width_ + x)];
    }
    PixelYC& Edit(int x, int y) { return edit_[Index(x, y)]; }
    PixelYC& Scratch(int x, int y) { return scratch_[Index(x, y)]; }

    // The images as the frame was built, whatever the plug-in designates now.
    std::vector<PixelYC> EditPixels() const { return Visible(edit_.data()); }
    std::vector<PixelYC> ScratchPixels() const { return Visible(scratch_.data()); }
    // The frame the host takes afterwards: the image the edit pointer
    // designates, which a plug-in may have exchanged with the scratch image.
    std::vector<PixelYC> Result() const { return Visible(info_.edit); }
    PixelYC Result(int x, int y) const { return info_.edit[static_cast<size_t>(y) * static_cast<size_t>(pitch_) + x]; }
    // Whether the plug-in handed its result back in the scratch image.
    bool Exchanged() const { return info_.edit == scratch_.data() && info_.scratch == edit_.data(); }
    bool Kept() const { return info_.edit == edit_.data() && info_.scratch == scratch_.data(); }

    // Both whole images, padding included, as the frame designates them now:
    // the edit image first.
    std::vector<PixelYC> Images() const {
        const size_t size = edit_.size();
        std::vector<PixelYC> images(info_.edit, info_.edit + size);
        images.insert(images.end(), info_.scratch, info_.scratch + size);
        return images;
    }

    // True when the padding of both images still holds the marker.
    bool PaddingIntact() const {
        for (const std::vector<PixelYC>* image : {&edit_, &scratch_})
            for (int y = 0; y < height_; ++y)
                for (int x = width_; x < pitch_; ++x)
                    if (!((*image)[Index(x, y)] == kPaddingMarker)) return false;
        return true;
    }

private:
    size_t Index(int x, int y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(pitch_) + static_cast<size_t>(x);
    }
    std::vector<PixelYC> Visible(const PixelYC* image) const {
        std::vector<PixelYC> out;
        out.reserve(static_cast<size_t>(width_) * static_cast<size_t>(height_));
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) out.push_back(image[Index(x, y)]);
        return out;
    }

    int width_, height_, pitch_;
    std::vector<PixelYC> edit_, scratch_;
    FrameInfo info_{};
};

}  // namespace yc::testing
