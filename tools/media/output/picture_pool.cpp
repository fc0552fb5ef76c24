#include "tools/media/output/picture_pool.h"

#include <new>

namespace yc {

PicturePool::PicturePool(AVPixelFormat format, int width, int height)
    : format_(format), width_(width), height_(height) {
    for (ptrdiff_t& offset : offsets_) offset = -1;
    for (int& linesize : linesizes_) linesize = 0;
    // One picture made the ordinary way shows the layout to copy: its
    // alignment, its row lengths and where its planes start in its buffer.
    FramePtr probe(av_frame_alloc());
    if (!probe) throw std::bad_alloc();
    probe->format = format;
    probe->width = width;
    probe->height = height;
    if (av_frame_get_buffer(probe.get(), 0) < 0) throw std::bad_alloc();
    if (probe->buf[0] == nullptr || probe->buf[1] != nullptr) return;
    const uint8_t* start = probe->buf[0]->data;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        if (probe->data[i] == nullptr) continue;
        offsets_[i] = probe->data[i] - start;
        linesizes_[i] = probe->linesize[i];
    }
    buffers_ = av_buffer_pool_init(probe->buf[0]->size, nullptr);
    if (buffers_ == nullptr) throw std::bad_alloc();
}

PicturePool::~PicturePool() {
    // Pictures still out free their pixels when they end.
    av_buffer_pool_uninit(&buffers_);
}

FramePtr PicturePool::Take() const {
    FramePtr frame(av_frame_alloc());
    if (!frame) return nullptr;
    frame->format = format_;
    frame->width = width_;
    frame->height = height_;
    if (buffers_ == nullptr) {
        if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
        return frame;
    }
    frame->buf[0] = av_buffer_pool_get(buffers_);
    if (frame->buf[0] == nullptr) return nullptr;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        if (offsets_[i] < 0) continue;
        frame->data[i] = frame->buf[0]->data + offsets_[i];
        frame->linesize[i] = linesizes_[i];
    }
    frame->extended_data = frame->data;
    return frame;
}

}  // namespace yc
