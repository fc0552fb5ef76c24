// Standard input as FFmpeg reads it, keeping its length and the bytes at
// both of its ends: a pipe cannot be read again to check that the stream
// ended where its container says it ends (see container_end.h).
#pragma once

#include <cstdint>
#include <vector>

#include "tools/media/ffmpeg/ffmpeg.h"
#include "tools/media/input/container_end.h"

namespace yc {

class StandardInput {
public:
    // Throws std::runtime_error when out of memory.
    StandardInput();
    ~StandardInput();
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    // For AVFormatContext::pb; reading only, no seeking.
    AVIOContext* io() const { return io_; }
    // What has been read so far.
    InputEnds ends() const;

private:
    static int ReadCallback(void* opaque, uint8_t* buffer, int size);
    void Keep(const uint8_t* bytes, size_t count);

    AVIOContext* io_ = nullptr;
    int64_t size_ = 0;
    std::vector<uint8_t> head_;
    std::vector<uint8_t> tail_;  // the last bytes read, up to twice kTailBytes
};

}  // namespace yc
