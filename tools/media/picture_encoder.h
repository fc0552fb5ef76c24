// Converts the host's pictures to the planned pixel format and encodes
// them; the packets go to a callback.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tools/media/colour_conversion.h"
#include "tools/media/output_plan.h"

namespace yc {

class PictureEncoder {
public:
    using PacketHandler = std::function<void(AVPacket&)>;

    // Throws std::runtime_error if the encoder refuses the settings.
    PictureEncoder(const OutputPlan& plan, const StreamInfo& source, int width, int height, bool global_header,
                   const std::string& output_name);
    ~PictureEncoder();
    PictureEncoder(const PictureEncoder&) = delete;
    PictureEncoder& operator=(const PictureEncoder&) = delete;

    const AVCodecContext& context() const { return *context_; }
    void Encode(const YcImage& image, int64_t pts, const PacketHandler& handler);
    void Flush(const PacketHandler& handler);

private:
    void Open(const OutputPlan& plan, const StreamInfo& source, int width, int height, bool global_header);
    void Close();
    void Drain(const PacketHandler& handler);
    [[noreturn]] void Fail(int error) const;

    std::string output_name_;
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::unique_ptr<ColourConverter> converter_;
};

}  // namespace yc
