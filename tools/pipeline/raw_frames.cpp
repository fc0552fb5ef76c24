/*
 * RawFrameReader reads packed frames with fread in pieces of kChunkBytes, growing the caller's
 * vector only as bytes arrive, and counts complete frames so that an input ending mid-frame is
 * reported in a TruncatedInput with that count. CheckWholeFrames gives the same report from a
 * file's size before anything is read. FrameBytes leaves the overflow check to CheckedFrameBytes.
 */
#include "tools/pipeline/raw_frames.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

#include "tools/frame_limits.h"

namespace yc {

// fread fills the int16 samples byte for byte, so only a little-endian host reads them as stored.
static_assert(std::endian::native == std::endian::little, "raw frames are read as little-endian samples");
// Frame bytes are divided by sizeof(PixelYC) to count pixels, which needs six bytes with no
// padding.
static_assert(sizeof(PixelYC) == 6, "raw frames hold 6 bytes per pixel");

namespace {

// The first frame arrives in pieces of this size, so that memory follows
// the data actually read rather than the announced frame size.
constexpr size_t kChunkBytes = size_t{1} << 20;

std::string SizeText(int32_t width, int32_t height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string FramesText(uint64_t frames) { return std::to_string(frames) + (frames == 1 ? " frame" : " frames"); }

// Makes room for `pixels_needed`, growing by doubling but never beyond a
// whole frame.
void Grow(std::vector<PixelYC>& pixels, size_t pixels_needed, size_t frame_pixels, int32_t width, int32_t height) {
    try {
        if (pixels_needed > pixels.capacity())
            pixels.reserve(std::min(frame_pixels, std::max(pixels_needed, 2 * pixels.capacity())));
        pixels.resize(pixels_needed);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("out of memory reading a " + SizeText(width, height) + " frame");
    }
}

}  // namespace

size_t RawFrameReader::FrameBytes(int32_t width, int32_t height) {
    return CheckedFrameBytes(width, height, sizeof(PixelYC));
}

RawFrameReader::RawFrameReader(std::FILE* file, std::string name, int32_t width, int32_t height)
    : file_(file), name_(std::move(name)), width_(width), height_(height) {
    CheckFrameSize(width, height, "the frame size of " + name_);
    frame_bytes_ = FrameBytes(width, height);
}

bool RawFrameReader::Next(std::vector<PixelYC>& pixels) {
    const size_t frame_pixels = frame_bytes_ / sizeof(PixelYC);
    size_t got = 0;
    while (got < frame_bytes_) {
        const size_t want = std::min(kChunkBytes, frame_bytes_ - got);
        // Rounded up because a chunk need not end on a pixel: got 0 and want 1048576 bytes need
        // 174763 pixels.
        const size_t pixels_needed = (got + want + sizeof(PixelYC) - 1) / sizeof(PixelYC);
        // Once a frame has been read the vector already holds frame_pixels, so later frames never
        // grow it.
        if (pixels.size() < pixels_needed) Grow(pixels, pixels_needed, frame_pixels, width_, height_);
        const size_t n = std::fread(reinterpret_cast<char*>(pixels.data()) + got, 1, want, file_);
        got += n;
        // A short read means end of file or an error; ferror tells them apart.
        if (n < want) {
            if (std::ferror(file_)) throw std::runtime_error("cannot read " + name_ + ": " + std::strerror(errno));
            break;
        }
    }
    // Nothing read at all is a clean end between frames, not a truncation.
    if (got == 0) return false;
    if (got < frame_bytes_)
        throw TruncatedInput(name_ + " ends inside frame " + std::to_string(frames_read_ + 1) + " (" +
                                 std::to_string(got) + " of " + std::to_string(frame_bytes_) + " bytes for " +
                                 SizeText(width_, height_) + "): " + FramesText(frames_read_) + " complete",
                             frames_read_);
    // Sets exactly one frame's pixels, whatever size the vector arrived with.
    pixels.resize(frame_pixels);
    ++frames_read_;
    return true;
}

void CheckWholeFrames(const std::string& name, uint64_t file_bytes, int32_t width, int32_t height) {
    const uint64_t frame_bytes = RawFrameReader::FrameBytes(width, height);
    // An empty file passes. A 1920x1080 frame is 12441600 bytes, so 30000000 bytes gives 2
    // complete frames, then 5116800 bytes.
    if (file_bytes % frame_bytes == 0) return;
    const uint64_t complete = file_bytes / frame_bytes;
    throw TruncatedInput(name + " holds " + std::to_string(file_bytes) + " bytes, not a whole number of " +
                             SizeText(width, height) + " frames (" + std::to_string(frame_bytes) +
                             " bytes each): " + FramesText(complete) + " complete, then " +
                             std::to_string(file_bytes % frame_bytes) + " bytes",
                         complete);
}

}  // namespace yc
