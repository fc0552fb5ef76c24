/*
 * Standard input is wrapped as a read-only AVIOContext. Its read callback hands FFmpeg the bytes
 * and also counts them, keeps the first kHeadBytes and keeps a rolling copy of the latest ones.
 * ends() reports that count, the head and the last kTailBytes read so far.
 */
#include "tools/media/input/standard_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace yc {

namespace {

constexpr int kBufferSize = 32768;

}  // namespace

StandardInput::StandardInput() {
    head_.reserve(kHeadBytes);
    // tail_ may grow to twice kTailBytes before it is trimmed, so trimming happens once per about
    // kTailBytes read rather than on every read.
    tail_.reserve(2 * kTailBytes);
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    if (buffer) io_ = avio_alloc_context(buffer, kBufferSize, 0, this, ReadCallback, nullptr, nullptr);
    if (!io_) {
        av_free(buffer);
        throw std::runtime_error("out of memory reading standard input");
    }
}

StandardInput::~StandardInput() {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
}

InputEnds StandardInput::ends() const {
    InputEnds ends;
    ends.size = size_;
    ends.head = head_;
    // Only the last kTailBytes of the up to twice as many kept are reported.
    const size_t kept = std::min(tail_.size(), kTailBytes);
    ends.tail.assign(tail_.end() - static_cast<std::ptrdiff_t>(kept), tail_.end());
    return ends;
}

void StandardInput::Keep(const uint8_t* bytes, size_t count) {
    size_ += static_cast<int64_t>(count);
    // Once head_ holds kHeadBytes, to_head is 0 and the head no longer changes.
    const size_t to_head = std::min(count, kHeadBytes - head_.size());
    head_.insert(head_.end(), bytes, bytes + to_head);
    // Whole buffers pass the tail: keep what can end up among its last bytes.
    if (count > kTailBytes) {
        bytes += count - kTailBytes;
        count = kTailBytes;
    }
    if (tail_.size() + count > 2 * kTailBytes)
        tail_.erase(tail_.begin(), tail_.end() - static_cast<std::ptrdiff_t>(kTailBytes - count));
    tail_.insert(tail_.end(), bytes, bytes + count);
}

// Called by FFmpeg: nothing may escape into C code.
int StandardInput::ReadCallback(void* opaque, uint8_t* buffer, int size) {
    try {
        ssize_t got;
        do got = read(STDIN_FILENO, buffer, static_cast<size_t>(size));
        while (got < 0 && errno == EINTR);
        if (got < 0) return AVERROR(errno);
        // Zero bytes means the end of the stream.
        if (got == 0) return AVERROR_EOF;
        static_cast<StandardInput*>(opaque)->Keep(buffer, static_cast<size_t>(got));
        return static_cast<int>(got);
    } catch (...) {
        // Keep's vector growth can throw; the failure reaches FFmpeg as ENOMEM.
        return AVERROR(ENOMEM);
    }
}

}  // namespace yc
