// Writes a single picture (PNG, or whatever image codec the name or --codec
// asks for) to a temporary file that replaces the target once complete.
#pragma once

#include <memory>
#include <string>

#include "tools/atomic_output.h"
#include "tools/media/output/video_encoder.h"

namespace yc {

class StillPictureSink : public FrameSink {
public:
    StillPictureSink(const std::string& path, const OutputPlan& plan, const StreamInfo& source, int width, int height);

    // Throws std::runtime_error on a second picture: a picture file holds one.
    void Prepare(VideoFrame& frame, int lane) override;
    int preparation_lanes() const override;
    void WriteFrame(VideoFrame& frame) override;
    void WritePacket(AVPacket&) override {}  // a picture has no sound
    void Finish() override;

private:
    std::string path_;
    AtomicOutput output_;
    std::unique_ptr<VideoEncoder> encoder_;
    int64_t frames_ = 0;
};

}  // namespace yc
