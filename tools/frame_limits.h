// The largest frames ycfilter takes, checked before anything of that size is
// allocated, and the byte counts derived from a frame size without overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace yc {

// Per side: what the plug-ins' int32 coordinates and our row arithmetic
// handle with room to spare.
constexpr int32_t kMaxFrameSide = 32768;

// 2^26 pixels (8192x8192; 8K UHD and 16K x 4K fit). A frame of PixelYC is
// then at most 384 MiB. Filtering a raw frame holds three of them at once:
// the packed frame as read, the host's pitch-padded image and the host's
// scratch image of the same size. About 1.2 GiB leaves room for the plug-in's
// own buffers and for address-space fragmentation in the 2 GiB of a 32-bit
// Windows process; 2^27 would not (2.3 GiB). Every byte count of such a frame
// also fits a 32-bit size_t.
constexpr int64_t kMaxFramePixels = int64_t{1} << 26;

// A pitch-padded image may hold at most twice the frame limit, so its bytes
// fit a 32-bit size_t as well. The pitch is not tied to the width: ycfilter
// takes any pitch from the width up to twice the largest side.
constexpr int64_t kMaxImagePixels = 2 * kMaxFramePixels;

// Throws std::runtime_error naming `what` ("WHAT is 16000x16000: frames are
// limited to ...") unless 1 <= width, height <= kMaxFrameSide and
// width * height <= kMaxFramePixels.
void CheckFrameSize(int64_t width, int64_t height, const std::string& what);

// Throws std::runtime_error naming the --pitch option unless an image of
// `height` rows at `pitch` stays within kMaxImagePixels.
void CheckPitchedImage(int64_t pitch, int64_t height);

// width * height * `bytes_per_pixel` as a size_t. Throws std::runtime_error
// if a side is negative or the product does not fit a size_t (which is
// 32 bits wide in the Windows build).
size_t CheckedFrameBytes(int64_t width, int64_t height, size_t bytes_per_pixel);

}  // namespace yc
