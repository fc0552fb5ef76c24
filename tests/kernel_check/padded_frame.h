// A frame as the host hands it over: an edit and a scratch image whose rows
// are `pitch` pixels apart, everything past the width filled with a marker
// that no filter may touch.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/host_contract.h"

namespace kernel_check {

inline constexpr PixelYC kPaddingPixel = {0x5A5A, -0x2323, 0x1111};

class PaddedFrame {
public:
    // `packed` holds width * height pixels, row after row; it goes into the
    // edit image, and the scratch image starts as padding throughout.
    PaddedFrame(int32_t width, int32_t height, int32_t pitch, const std::vector<PixelYC>& packed);
    PaddedFrame(const PaddedFrame&) = delete;
    PaddedFrame& operator=(const PaddedFrame&) = delete;

    FrameInfo* info() { return &info_; }
    // Both images as the frame designates them now, the edit image first,
    // padding included.
    std::vector<PixelYC> Images() const;

private:
    std::vector<PixelYC> first_, second_;
    FrameInfo info_;
};

}  // namespace kernel_check
