// Raw frames of PixelYC: little-endian int16 Y, Cb, Cr per pixel, rows
// packed without padding, frames one after another.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/host_contract.h"

namespace yc {

class RawFrameReader {
public:
    // Reads frames of width x height pixels from `file` (not owned); `name`
    // is used in error messages.
    RawFrameReader(std::FILE* file, std::string name, int32_t width, int32_t height);

    // Reads the next frame into `pixels` (width * height). Returns false at
    // the end of the input; throws std::runtime_error when the input ends
    // inside a frame or cannot be read.
    bool Next(std::vector<PixelYC>& pixels);

    static size_t FrameBytes(int32_t width, int32_t height) {
        return static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(PixelYC);
    }

private:
    std::FILE* file_;
    std::string name_;
    int32_t width_;
    int32_t height_;
    uint64_t frames_read_ = 0;
};

}  // namespace yc
