// ycfilter's run over raw frames where there is no FFmpeg (the 32-bit
// Windows build): the raw source, the frame pipeline and the raw sink, the
// same ones the media run uses for raw frames.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/filter_host.h"
#include "tools/pipeline/frame_threads.h"
#include "tools/pipeline/thread_budget.h"

namespace yc {

struct RawRun {
    std::string input;   // a file of raw frames, or - for standard input
    std::string output;  // likewise, - for standard output
    int32_t width = 0;
    int32_t height = 0;
    std::optional<int32_t> pitch;  // the host's row pitch; default: DefaultPitch of the width
    bool overwrite = false;
    bool keep_partial = false;  // write the complete frames of a short input, with a warning
    ThreadRequest threads;      // --threads and --frame-threads
    FilterMaker make_instance;
    // --preset auto: the preset is chosen by the noise of the first frame,
    // and apply_settings (the --set options) runs again after it.
    bool auto_preset = false;
    std::function<void()> apply_settings;
};

// Throws std::runtime_error naming the problem; OUTPUT is then left as it
// was. A short input with keep_partial is written up to its last complete
// frame, and the warning printed.
void FilterRawFrames(FilterHost& host, const RawRun& run);

}  // namespace yc
