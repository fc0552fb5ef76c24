// ycfilter's run over raw frames, pictures and video: opens INPUT, plans
// OUTPUT, and streams the frames through the filter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "host/filter_host.h"
#include "tools/media/frame_threads.h"
#include "tools/media/input/source_opener.h"
#include "tools/media/output/output_plan.h"

namespace yc {

// One run, as the command line describes it.
struct MediaJob {
    InputRequest input;           // INPUT and how to read it
    OutputRequest output;         // drop_alpha is set for side-by-side comparisons
    bool compare = false;         // source on the left, result on the right
    bool choose_threads = false;  // set the host's thread count for the frame size
    int threads = 0;              // the filter threads in all when not chosen here
    // Pictures filtered at once (--frame-threads), each by an instance of
    // the filter of its own, the host's and frame_threads - 1 made by
    // `make_instance`.
    int frame_threads = 1;
    FilterMaker make_instance;
    bool quiet = false;    // no progress line
    bool stats = false;    // print each stage's busy time at the end
    std::string loglevel;  // how much of FFmpeg's own log reaches standard error ("": default)
    // --preset auto: the preset is chosen by the noise of the first frame,
    // and apply_settings (the --set options) runs again after it.
    bool auto_preset = false;
    std::function<void()> apply_settings;
};

// Throws std::runtime_error naming the problem; OUTPUT is then left as it
// was (absent, or the file that was there).
void FilterMedia(FilterHost& host, const MediaJob& job);

}  // namespace yc
