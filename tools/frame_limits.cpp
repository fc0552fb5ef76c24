/*
 * Guards frame and image sizes before anything of that size is allocated. It also turns a frame
 * size into a byte count only when the product fits a size_t, and reports each refused size as a
 * std::runtime_error.
 */
#include "tools/frame_limits.h"

#include <limits>
#include <stdexcept>

namespace yc {

namespace {
std::string SizeText(int64_t width, int64_t height) { return std::to_string(width) + "x" + std::to_string(height); }
}  // namespace

void CheckFrameSize(int64_t width, int64_t height, const std::string& what) {
    if (width < 1 || height < 1)
        throw std::runtime_error(what + " is " + SizeText(width, height) +
                                 ": a frame needs at least one pixel per side");
    // Compare the sides first so that the product cannot overflow.
    if (width > kMaxFrameSide || height > kMaxFrameSide || width * height > kMaxFramePixels)
        throw std::runtime_error(what + " is " + SizeText(width, height) + ": frames are limited to " +
                                 std::to_string(kMaxFramePixels) + " pixels (" + std::to_string(kMaxFrameSide) +
                                 " per side)");
}

// The product is formed in int64_t. It stays exact as long as pitch and height are within ranges
// that a prior check such as CheckFrameSize has already bounded.
void CheckPitchedImage(int64_t pitch, int64_t height) {
    if (pitch * height > kMaxImagePixels)
        throw std::runtime_error("--pitch " + std::to_string(pitch) + " is too large for " + std::to_string(height) +
                                 " rows: images are limited to " + std::to_string(kMaxImagePixels) + " pixels");
}

// A side of zero is accepted and yields 0 bytes.
size_t CheckedFrameBytes(int64_t width, int64_t height, size_t bytes_per_pixel) {
    constexpr uint64_t kMax = std::numeric_limits<size_t>::max();
    if (width < 0 || height < 0) throw std::runtime_error("frame size " + SizeText(width, height) + " is negative");
    const uint64_t w = static_cast<uint64_t>(width);
    const uint64_t h = static_cast<uint64_t>(height);
    const uint64_t b = bytes_per_pixel;
    // Each multiplication is checked by dividing the limit before it is performed; the nonzero
    // tests avoid dividing by zero. For example, 8192x8192 at 6 bytes gives 402,653,184, which
    // fits even a 32-bit size_t.
    if ((h != 0 && w > kMax / h) || (b != 0 && w * h > kMax / b))
        throw std::runtime_error("a " + SizeText(width, height) + " frame is too large to address (" +
                                 std::to_string(b) + " bytes per pixel)");
    return static_cast<size_t>(w * h * b);
}

}  // namespace yc
