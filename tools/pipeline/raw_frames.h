// Raw frames of PixelYC: little-endian int16 Y, Cb, Cr per pixel, rows
// packed without padding, frames one after another.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/host_contract.h"

namespace yc {

// Raw input that ends inside a frame. The frames before it were complete;
// callers that were asked to keep them (--keep-partial) tell this error from
// a failure to read.
class TruncatedInput : public std::runtime_error {
public:
    TruncatedInput(const std::string& message, uint64_t complete_frames)
        : std::runtime_error(message), complete_frames_(complete_frames) {}
    uint64_t complete_frames() const { return complete_frames_; }

private:
    uint64_t complete_frames_;
};

class RawFrameReader {
public:
    // Reads frames of width x height pixels from `file` (not owned); `name`
    // is used in error messages. Throws std::runtime_error if a frame of
    // that size is beyond the limits of tools/frame_limits.h.
    RawFrameReader(std::FILE* file, std::string name, int32_t width, int32_t height);

    // Reads the next frame into `pixels` (width * height). Returns false at
    // the end of the input; throws TruncatedInput when the input ends inside
    // a frame and std::runtime_error when it cannot be read. The first frame
    // is read in pieces and `pixels` grows only as data arrives, so a short
    // input never costs a whole frame's memory.
    bool Next(std::vector<PixelYC>& pixels);

    uint64_t frames_read() const { return frames_read_; }

    // Bytes of one packed frame; throws std::runtime_error if that does not
    // fit a size_t.
    static size_t FrameBytes(int32_t width, int32_t height);

private:
    std::FILE* file_;
    std::string name_;
    int32_t width_;
    int32_t height_;
    size_t frame_bytes_;
    uint64_t frames_read_ = 0;
};

// Throws TruncatedInput unless `file_bytes` is a whole number of frames;
// the message names `name`, says how many frames are complete and what is
// left over.
void CheckWholeFrames(const std::string& name, uint64_t file_bytes, int32_t width, int32_t height);

}  // namespace yc
