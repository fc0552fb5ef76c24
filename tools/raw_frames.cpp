/*
 * RawFrameReader reads one whole frame per call with a single fread into the caller's vector,
 * which is first resized to a full frame. An input ending mid-frame throws a plain runtime_error.
 */
#include "tools/raw_frames.h"

#include <bit>
#include <stdexcept>

namespace yc {

static_assert(std::endian::native == std::endian::little, "raw frames are read as little-endian samples");

RawFrameReader::RawFrameReader(std::FILE* file, std::string name, int32_t width, int32_t height)
    : file_(file), name_(std::move(name)), width_(width), height_(height) {}

bool RawFrameReader::Next(std::vector<PixelYC>& pixels) {
    const size_t bytes = FrameBytes(width_, height_);
    pixels.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    const size_t got = std::fread(pixels.data(), 1, bytes, file_);
    // The error is checked before the byte count, so a failed read throws even when some bytes
    // arrived.
    if (std::ferror(file_)) throw std::runtime_error("cannot read " + name_);
    // Zero bytes read means a clean end between frames.
    if (got == 0) return false;
    if (got < bytes)
        throw std::runtime_error(name_ + " ends inside frame " + std::to_string(frames_read_ + 1) + " (" +
                                 std::to_string(got) + " of " + std::to_string(bytes) + " bytes for " +
                                 std::to_string(width_) + "x" + std::to_string(height_) +
                                 "): the size does not divide the input");
    ++frames_read_;
    return true;
}

}  // namespace yc
