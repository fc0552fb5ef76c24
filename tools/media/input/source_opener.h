// Opens INPUT for any job (the filter run, the contact sheet) from one
// request, so that every job reads the same stream with the same options:
// raw frames through RawSource, pictures and video through MediaSource.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tools/media/ffmpeg/stream_info.h"
#include "tools/pipeline/thread_budget.h"

namespace yc {

// INPUT as the command line describes it.
struct InputRequest {
    std::string path;       // a picture or video, raw frames (*.yc), or - for standard input
    int32_t raw_width = 0;  // --size: the frame size of raw input
    int32_t raw_height = 0;
    std::optional<int32_t> pitch;  // the host's row pitch; default: DefaultPitch of the width
    FrameRange range;
    TimeSpan span;                    // --start and --duration (never with a range)
    bool keep_partial = false;        // read a damaged input up to where it fails, with a warning
    std::optional<int> video_stream;  // the input's stream to filter; default: the best
    ThreadRequest threads;            // the run's, for the conversion to the working image

    // Whether the request reads raw PixelYC frames.
    bool raw() const;
    // The input as messages name it: "standard input" for -.
    std::string name() const;
};

// Throws std::runtime_error naming the problem: an input that cannot be
// opened or read, or a --pitch smaller than the width or too large for the
// height (known for pictures and video only once opened).
std::unique_ptr<FrameSource> OpenSource(const InputRequest& request);

}  // namespace yc
