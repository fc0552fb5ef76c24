// ycfilter's run over raw frames, pictures and video: opens INPUT, plans
// OUTPUT, and streams the frames through the filter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "host/filter_host.h"
#include "tools/media/input/source_opener.h"
#include "tools/media/output/output_plan.h"
#include "tools/pipeline/frame_threads.h"
#include "tools/pipeline/thread_budget.h"

namespace yc {

// One run, as the command line describes it.
struct MediaJob {
    InputRequest input;    // INPUT and how to read it, and the run's --threads and --frame-threads
    OutputRequest output;  // drop_alpha is set for side-by-side comparisons
    bool compare = false;  // source on the left, result on the right
    // Pictures the display matrix says are on their side are turned upright
    // (after the filter) where the output cannot carry the matrix.
    bool autorotate = true;
    // The frame threads' instances of the filter beside the host's: pictures
    // filtered at once, each by an instance of its own.
    FilterMaker make_instance;
    bool quiet = false;    // no progress line
    bool stats = false;    // print each stage's busy time at the end
    std::string loglevel;  // how much of FFmpeg's own log reaches standard error ("": default)
    // --preset auto: the preset is chosen by the noise of pictures spread
    // through a seekable file, or else of the first frame with content, and
    // apply_settings (the --set options) runs again after it.
    bool auto_preset = false;
    std::function<void()> apply_settings;
};

// Throws std::runtime_error naming the problem; OUTPUT is then left as it
// was (absent, or the file that was there).
void FilterMedia(FilterHost& host, const MediaJob& job);

}  // namespace yc
