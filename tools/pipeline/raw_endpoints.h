// Raw PixelYC frames (.yc, or - for a pipe) as one end of the frame
// pipeline: a source of WxH frames, numbered from 0, or a sink that stores
// the filtered frames as they are.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/yc_image_pool.h"
#include "tools/atomic_output.h"
#include "tools/pipeline/frame_stream.h"
#include "tools/pipeline/raw_frames.h"

namespace yc {

class RawSource : public StreamSource {
public:
    // Throws std::runtime_error if the frame size is beyond tools/frame_limits.h
    // or a file is not a whole number of frames; with `keep_partial` such a
    // file is read up to its last complete frame, and Next() then throws
    // TruncatedInput.
    RawSource(const std::string& path, int32_t width, int32_t height, int32_t pitch, FrameRange range,
              bool keep_partial = false);
    ~RawSource() override;
    std::string warning() const override { return warning_; }
    bool Next(StreamItem& item) override;
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // Of the selected frames in a file; -1 for standard input, a named pipe
    // or a device.
    int64_t frame_count() const { return frame_count_; }

private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    std::unique_ptr<RawFrameReader> reader_;
    int32_t pitch_;
    FrameRange range_;
    int64_t index_ = 0;
    std::vector<PixelYC> packed_;
    YcImagePool images_;  // every pixel inside the width is loaded anew
    int32_t width_;
    int32_t height_;
    int64_t frame_count_ = -1;
    bool keep_partial_;
    std::string warning_;
};

class RawSink : public FrameSink {
public:
    RawSink(const std::string& path, bool overwrite);
    void WriteFrame(VideoFrame& frame) override;
    void WritePacket(AVPacket&) override {}  // raw frames carry pictures only
    void Finish() override;

private:
    std::unique_ptr<AtomicOutput> output_;  // none for standard output
    std::vector<PixelYC> packed_;
};

}  // namespace yc
