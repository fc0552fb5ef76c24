#include "tools/media/input/source_opener.h"

#include <stdexcept>

#include "tools/endpoint_kinds.h"
#include "tools/frame_limits.h"
#include "tools/media/input/media_source.h"
#include "tools/media/raw_endpoints.h"

namespace yc {

bool InputRequest::raw() const { return IsRawInput(path, raw_width > 0); }

std::string InputRequest::name() const { return path == "-" ? "standard input" : path; }

std::unique_ptr<FrameSource> OpenSource(const InputRequest& request) {
    std::unique_ptr<FrameSource> source;
    if (request.raw()) {
        const int32_t pitch = request.pitch.value_or(DefaultPitch(request.raw_width));
        source = std::make_unique<RawSource>(request.path, request.raw_width, request.raw_height, pitch, request.range,
                                             request.keep_partial);
    } else {
        source = std::make_unique<MediaSource>(request.path, request.range, request.pitch.value_or(0),
                                               request.keep_partial, request.video_stream);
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
