// The encoder of the video stream (a still picture is a stream of one
// frame): converts the host's pictures to a pixel format the encoder accepts
// and encodes them; the packets go to a callback.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/media/conversion/colour_conversion.h"
#include "tools/media/output/output_plan.h"
#include "tools/media/output/picture_pool.h"

namespace yc {

class VideoEncoder {
public:
    using PacketHandler = std::function<void(AVPacket&)>;

    // Opens the plan's encoder with the first of its formats and time
    // bases that it accepts. Throws std::runtime_error with the encoder's
    // own reason when it accepts none, naming the user's setting it
    // refuses (--encoder-opt, --encoder-preset) where one is to blame.
    VideoEncoder(const OutputPlan& plan, const StreamInfo& source, int width, int height, bool global_header,
                 const std::string& output_name);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    const AVCodecContext& context() const { return *context_; }
    // How many pictures Convert may work on at once, each in a lane of its own.
    int conversion_lanes() const { return static_cast<int>(converters_.size()); }
    // A picture in the encoder's format from the working image and `alpha`
    // as VideoFrame holds it (empty: opaque), with the converter of `lane`
    // (0..conversion_lanes()-1), which no other call uses meanwhile. Safe
    // to run beside Send().
    // Throws std::runtime_error for a transparent picture where the
    // encoder's format has no alpha and the plan did not drop it as asked.
    FramePtr Convert(const YcImage& image, const std::vector<uint16_t>& alpha, int lane) const;
    // Encodes a picture from Convert(); `pts` is in the source's time base.
    void Send(AVFrame& frame, int64_t pts, const PacketHandler& handler);
    void Flush(const PacketHandler& handler);

private:
    bool TryOpen(const OutputPlan& plan, const StreamInfo& source, const ColourTraits& traits, AVRational time_base,
                 bool interlaced, int width, int height, bool global_header);
    // Opens the encoder as TryOpen does, holding back what it prints
    // itself. Empty if it opened without ignoring a setting; else its
    // reason, in one line, and nothing is open.
    std::string OpenRefusal(const OutputPlan& plan, const StreamInfo& source, const ColourTraits& traits,
                            AVRational time_base, bool interlaced, int width, int height, bool global_header);
    // When the encoder opens without the user's --encoder-preset and
    // --encoder-opt settings: the one it refuses alone, as the user wrote
    // it, with its reason ("--encoder-opt tune=x: invalid tune 'x'").
    // Empty when those settings are not to blame. Leaves nothing open.
    std::string RefusedUserSetting(const OutputPlan& plan, const StreamInfo& source, const ColourTraits& traits,
                                   AVRational time_base, bool interlaced, int width, int height, bool global_header);
    void Close();
    void Drain(const PacketHandler& handler);
    [[noreturn]] void Fail(int error) const;

    std::string output_name_;
    std::string codec_name_;
    AVRational source_time_base_{1, 25};
    int64_t last_pts_ = AV_NOPTS_VALUE;
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::vector<std::unique_ptr<ColourConverter>> converters_;
    std::unique_ptr<PicturePool> pictures_;  // what Prepare() fills
    bool refuse_transparency_ = true;        // false: the plan drops the source's alpha as asked
};

}  // namespace yc
