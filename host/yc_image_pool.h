// Host images that are used again instead of made anew: a pipeline that
// converts every frame into a fresh image would allocate (and zero) a
// frame's worth of memory per frame. An image taken from the pool returns
// its pixels to the pool's shelf when it ends, on whatever thread that
// happens; the next Take hands them out again as they were. The shelf
// holds no more buffers than were in use at once, which the pipeline's
// queues bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "host/yc_image.h"

namespace yc {

// The buffers waiting for their next image. Shared by the pool and every
// image it gave out, so that images may outlive the pool.
class ImageShelf {
public:
    void Return(std::vector<PixelYC> pixels) noexcept;
    // A buffer from the shelf, or an empty one if none waits.
    std::vector<PixelYC> Take();
    size_t waiting() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<PixelYC>> buffers_;
};

class YcImagePool {
public:
    YcImagePool();

    // An image whose pixels inside the width hold whatever an earlier image
    // left there (zero for a new buffer), for a caller that writes every one
    // of them; the padding between width and pitch is zero. Throws
    // std::invalid_argument as YcImage does, std::bad_alloc.
    YcImage Take(int32_t width, int32_t height, int32_t pitch);

    // Buffers waiting on the shelf.
    size_t waiting() const { return shelf_->waiting(); }

private:
    std::shared_ptr<ImageShelf> shelf_;
};

}  // namespace yc
