/*
 * RawSource opens standard input or a file, refuses a missing path or a directory, checks a
 * regular file's size against whole frames and counts the frames it will yield, then hands the
 * stream to a RawFrameReader. Its Next reads each packed frame, drops those before the range's
 * first, stops at its end, and copies the pixels into an image from a pool. RawSink packs each
 * picture back into one reused buffer and writes it either through an AtomicOutput, committed in
 * Finish, or to standard output, flushed in Finish.
 */
#include "tools/pipeline/raw_endpoints.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace yc {

RawSource::RawSource(const std::string& path, int32_t width, int32_t height, int32_t pitch, FrameRange range,
                     bool keep_partial)
    : pitch_(pitch), range_(range), width_(width), height_(height), keep_partial_(keep_partial) {
    // Computed before anything is opened, so a frame size whose byte count does not fit a size_t
    // throws first; it also divides the file size below.
    const size_t frame_bytes = RawFrameReader::FrameBytes(width, height);
    if (path == "-") {
        file_ = stdin;
#if defined(_WIN32)
        // Binary mode keeps the C runtime from translating line ends inside the pixel data.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
    } else {
        namespace fs = std::filesystem;
        std::error_code error;
        // The error_code form turns a missing or unreadable path into a runtime_error that names
        // the path.
        const fs::file_status status = fs::status(path, error);
        if (error) throw std::runtime_error("cannot read " + path + ": " + error.message());
        if (fs::is_directory(status))
            throw std::runtime_error("cannot read " + path + ": " +
                                     std::make_error_code(std::errc::is_a_directory).message());
        // A named pipe or a device has no size: it is read as it arrives,
        // as standard input is.
        const bool sized = fs::is_regular_file(status);
        const uintmax_t size = sized ? fs::file_size(path, error) : 0;
        if (error) throw std::runtime_error("cannot read " + path + ": " + error.message());
        // With keep_partial a short file is read up to its last complete
        // frame, where the reader throws TruncatedInput.
        if (sized && !keep_partial) CheckWholeFrames(path, size, width, height);
        file_ = std::fopen(path.c_str(), "rb");
        if (!file_) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
        owned_ = true;
        if (sized) {
            // Integer division drops a trailing partial frame. For example, a file of 10 frames
            // with range first 3 and end 8 gives 5; with no end it gives 7; with first 12 it gives
            // max(0, -2) = 0.
            const int64_t total = static_cast<int64_t>(size / frame_bytes);
            const int64_t end = range.end ? std::min(*range.end, total) : total;
            frame_count_ = std::max<int64_t>(0, end - range.first);
        }
    }
    // Error messages name "standard input" rather than "-".
    reader_ = std::make_unique<RawFrameReader>(file_, path == "-" ? "standard input" : path, width, height);
}

RawSource::~RawSource() {
    // Only a file opened here is closed, never stdin.
    if (owned_) std::fclose(file_);
}

bool RawSource::Next(StreamItem& item) {
    while (true) {
        // index_ counts every frame read, skipped ones included, so the end is compared in the
        // input's own numbering.
        if (range_.end && index_ >= *range_.end) return false;
        try {
            if (!reader_->Next(packed_)) return false;
        } catch (const TruncatedInput& truncated) {
            // The complete frames are kept: the stream ends here, with a warning.
            if (!keep_partial_) throw;
            warning_ = truncated.what();
            return false;
        }
        const int64_t index = index_++;
        // Frames before the range are read and dropped, since a pipe cannot seek.
        if (index < range_.first) continue;
        auto frame = std::make_unique<VideoFrame>();
        try {
            // The pitch is at least the width, so a smaller requested pitch still fits a row.
            frame->image = images_.Take(width_, height_, std::max(pitch_, width_));
        } catch (const std::bad_alloc&) {
            throw std::runtime_error("out of memory allocating a " + std::to_string(width_) + "x" +
                                     std::to_string(height_) + " frame");
        }
        frame->image.LoadPacked(packed_.data());
        // Timestamps start at 0 on the range's first frame: with first 3, input frame 5 gets pts
        // 2.
        frame->pts = index - range_.first;
        item.frame = std::move(frame);
        // A raw item carries a picture only, so any packet left in the reused item is cleared.
        item.packet.reset();
        return true;
    }
}

RawSink::RawSink(const std::string& path, bool overwrite) {
    if (path != "-") {
        // Created here, before any frame is read, so an output that cannot be written is refused
        // first.
        output_ = std::make_unique<AtomicOutput>(path, overwrite);
        return;
    }
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

void RawSink::WriteFrame(VideoFrame& frame) {
    const size_t bytes = RawFrameReader::FrameBytes(frame.image.width(), frame.image.height());
    try {
        // The buffer is reused from frame to frame.
        packed_.resize(bytes / sizeof(PixelYC));
    } catch (const std::bad_alloc&) {
        throw std::runtime_error("out of memory allocating a " + std::to_string(frame.image.width()) + "x" +
                                 std::to_string(frame.image.height()) + " frame");
    }
    frame.image.StorePacked(packed_.data());
    if (output_)
        output_->Write(packed_.data(), bytes);
    else if (std::fwrite(packed_.data(), 1, bytes, stdout) != bytes)
        throw std::runtime_error("cannot write standard output: " + std::string(std::strerror(errno)));
}

void RawSink::Finish() {
    if (output_)
        output_->Commit();
    else if (std::fflush(stdout) != 0)
        throw std::runtime_error("cannot write standard output: " + std::string(std::strerror(errno)));
}

}  // namespace yc
