// Whether an input that FFmpeg read to its end without a complaint is
// whole, from the structure of its container: some demuxers stop quietly
// where the bytes stop. An AVI says its length in its RIFF header, a NUT
// stream ends with its index, a Y4M stream is whole pictures one after
// the other. Counts of frames in headers are not evidence: they count
// empty slots for dropped frames too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/media/ffmpeg/ffmpeg.h"

namespace yc {

// The bytes at both ends of an input that has been read through: its
// length and its first and last bytes (as many as the reader kept).
struct InputEnds {
    int64_t size = -1;  // -1: unknown
    std::vector<uint8_t> head;
    std::vector<uint8_t> tail;  // the last tail.size() bytes

    // The bytes at `offset` when they were kept, else empty.
    std::vector<uint8_t> At(int64_t offset, size_t count) const;
};

// How many bytes at each end the checks look at.
inline constexpr size_t kHeadBytes = 16;
inline constexpr size_t kTailBytes = 64 * 1024;

// The ends of a file on disk.
InputEnds FileEnds(const std::string& path);

// Why `ends` is not a whole input of `format`, e.g. "it ends inside a
// picture, 3050 bytes after the last whole one"; empty when nothing says so. `last_packet_end` is
// the byte after the last packet the demuxer returned (-1: unknown).
std::string MissingEnd(const AVInputFormat& format, const InputEnds& ends, int64_t last_packet_end);

}  // namespace yc
