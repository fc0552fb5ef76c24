// The pictures handed to the encoder, their pixels used again instead of
// allocated anew. A picture for the encoder is a few megabytes (12 MB at 4K
// in 4:2:0), and one a frame churns the C library's heap; a pool keeps the
// few that are in flight at once. A picture's pixels return to the pool
// when its last reference ends, so an encoder that keeps a reference to a
// picture (one that looks ahead, say) holds those pixels until it lets go.
#pragma once

#include <cstddef>

#include "tools/media/ffmpeg/ffmpeg.h"
#include "tools/pipeline/frame_stream.h"

namespace yc {

class PicturePool {
public:
    // Pictures of one format and size, laid out as av_frame_get_buffer lays
    // them out. Throws std::bad_alloc.
    PicturePool(AVPixelFormat format, int width, int height);
    ~PicturePool();
    PicturePool(const PicturePool&) = delete;
    PicturePool& operator=(const PicturePool&) = delete;

    // A picture whose pixels hold whatever an earlier picture left there, for
    // a caller that writes all it needs; null when memory is missing. Safe
    // to call from any thread.
    FramePtr Take() const;

private:
    AVPixelFormat format_;
    int width_;
    int height_;
    // Where each plane starts in the one buffer and its row length, as
    // FFmpeg placed them; -1: no such plane.
    ptrdiff_t offsets_[AV_NUM_DATA_POINTERS];
    int linesizes_[AV_NUM_DATA_POINTERS];
    AVBufferPool* buffers_ = nullptr;  // null: FFmpeg spreads a picture over several buffers; each is new
};

}  // namespace yc
