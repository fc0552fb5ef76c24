#include "tools/media/input/source_opener.h"

#include <stdexcept>

#include "tools/endpoint_kinds.h"
#include "tools/frame_limits.h"
#include "tools/media/input/media_source.h"
#include "tools/pipeline/raw_endpoints.h"

namespace yc {

namespace {

// Raw frames with what a sink needs to know of them: their size, their
// count when read from a file, 25 frames per second and the matrix their
// height suggests.
class RawInput : public FrameSource {
public:
    explicit RawInput(std::unique_ptr<RawSource> frames) : frames_(std::move(frames)) {
        info_.width = frames_->width();
        info_.height = frames_->height();
        info_.frame_count = frames_->frame_count();
        info_.colour.matrix = MatrixFor(AVCOL_SPC_UNSPECIFIED, info_.height);
    }
    const StreamInfo& info() const override { return info_; }
    bool Next(StreamItem& item) override { return frames_->Next(item); }
    std::string warning() const override { return frames_->warning(); }

private:
    std::unique_ptr<RawSource> frames_;
    StreamInfo info_;
};

}  // namespace

bool InputRequest::raw() const { return IsRawInput(path, raw_width > 0); }

std::string InputRequest::name() const { return path == "-" ? "standard input" : path; }

std::unique_ptr<FrameSource> OpenSource(const InputRequest& request) {
    std::unique_ptr<FrameSource> source;
    if (request.raw()) {
        const int32_t pitch = request.pitch.value_or(DefaultPitch(request.raw_width));
        source = std::make_unique<RawInput>(std::make_unique<RawSource>(
            request.path, request.raw_width, request.raw_height, pitch, request.range, request.keep_partial));
    } else {
        source =
            std::make_unique<MediaSource>(request.path, request.range, request.pitch.value_or(0), request.keep_partial,
                                          request.video_stream, true, request.threads, request.span);
    }
    const StreamInfo& info = source->info();
    if (request.pitch && *request.pitch < info.width)
        throw std::runtime_error("--pitch " + std::to_string(*request.pitch) + " is smaller than the width " +
                                 std::to_string(info.width) + " of " + request.name());
    // Checked here for pictures and video, whose height is known only now.
    if (request.pitch) CheckPitchedImage(*request.pitch, info.height);
    return source;
}

}  // namespace yc
