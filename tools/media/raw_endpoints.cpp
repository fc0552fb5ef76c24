/*
 * Reads packed raw PixelYC frames from a file or standard input into VideoFrames, and writes
 * filtered frames back out in the same packed form. RawSource checks a file's size against the
 * frame size before opening it, so the frame count for a file is known up front; for standard
 * input it is left unset. RawSink writes through an AtomicOutput that is committed in Finish, or
 * straight to standard output.
 */
#include "tools/media/raw_endpoints.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace yc {

RawSource::RawSource(const std::string& path, int32_t width, int32_t height, int32_t pitch, FrameRange range)
    : pitch_(pitch), range_(range) {
    const size_t frame_bytes = RawFrameReader::FrameBytes(width, height);
    if (path == "-") {
        file_ = stdin;
    } else {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        if (error) throw std::runtime_error("cannot read " + path + ": " + error.message());
        if (size % frame_bytes != 0)
            throw std::runtime_error(path + " holds " + std::to_string(size) + " bytes, not a whole number of " +
                                     std::to_string(width) + "x" + std::to_string(height) + " frames (" +
                                     std::to_string(frame_bytes) + " bytes each)");
        file_ = std::fopen(path.c_str(), "rb");
        if (!file_) throw std::runtime_error("cannot read " + path);
        owned_ = true;
        const int64_t total = static_cast<int64_t>(size / frame_bytes);
        // The count covers only the selected range: a 100-frame file read from 10 to 50 gives 40,
        // and a first frame beyond the end gives 0 rather than a negative count.
        const int64_t end = range.end ? std::min(*range.end, total) : total;
        info_.frame_count = std::max<int64_t>(0, end - range.first);
    }
    reader_ = std::make_unique<RawFrameReader>(file_, path == "-" ? "standard input" : path, width, height);
    info_.width = width;
    info_.height = height;
    info_.colour.matrix = MatrixFor(AVCOL_SPC_UNSPECIFIED, height);
}

RawSource::~RawSource() {
    if (owned_) std::fclose(file_);
}

bool RawSource::Next(StreamItem& item) {
    while (true) {
        // Every frame is read, and those before range.first are then dropped, since a pipe cannot
        // seek; index_ counts all frames read, including the dropped ones.
        if (range_.end && index_ >= *range_.end) return false;
        if (!reader_->Next(packed_)) return false;
        const int64_t index = index_++;
        if (index < range_.first) continue;
        auto frame = std::make_unique<VideoFrame>();
        // The row pitch is never smaller than the width.
        frame->image = YcImage(info_.width, info_.height, std::max(pitch_, info_.width));
        frame->image.LoadPacked(packed_.data());
        // Timestamps start at 0 from the range's first frame: with first = 10, frame 10 gets pts
        // 0.
        frame->pts = index - range_.first;
        item.frame = std::move(frame);
        // Raw input has no packets to copy, so the packet slot is cleared.
        item.packet.reset();
        return true;
    }
}

RawSink::RawSink(const std::string& path, bool overwrite) {
    if (path != "-") output_ = std::make_unique<AtomicOutput>(path, overwrite);
}

void RawSink::WriteFrame(const VideoFrame& frame) {
    // Packed means width x height pixels with no row padding.
    packed_.resize(static_cast<size_t>(frame.image.width()) * static_cast<size_t>(frame.image.height()));
    frame.image.StorePacked(packed_.data());
    const size_t bytes = packed_.size() * sizeof(PixelYC);
    if (output_) output_->Write(packed_.data(), bytes);
    else if (std::fwrite(packed_.data(), 1, bytes, stdout) != bytes) throw std::runtime_error("cannot write standard output");
}

void RawSink::Finish() {
    // Only the file output is committed; standard output is flushed so that a late write error
    // still surfaces here.
    if (output_) output_->Commit();
    else if (std::fflush(stdout) != 0) throw std::runtime_error("cannot write standard output");
}

}  // namespace yc
