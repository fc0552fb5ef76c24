// Raw PixelYC frames (.yc, or - for a pipe) as one end of the media
// pipeline: a source of WxH frames at 25 frames per second, or a sink that
// stores the filtered frames as they are.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/atomic_output.h"
#include "tools/media/ffmpeg/frame_endpoints.h"
#include "tools/raw_frames.h"

namespace yc {

class RawSource : public FrameSource {
public:
    // Throws std::runtime_error if the frame size is beyond tools/frame_limits.h
    // or a file is not a whole number of frames; with `keep_partial` such a
    // file is read up to its last complete frame, and Next() then throws
    // TruncatedInput.
    RawSource(const std::string& path, int32_t width, int32_t height, int32_t pitch, FrameRange range,
              bool keep_partial = false);
    ~RawSource() override;
    std::string warning() const override { return warning_; }
    const StreamInfo& info() const override { return info_; }
    bool Next(StreamItem& item) override;

private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    std::unique_ptr<RawFrameReader> reader_;
    int32_t pitch_;
    FrameRange range_;
    int64_t index_ = 0;
    std::vector<PixelYC> packed_;
    StreamInfo info_;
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
