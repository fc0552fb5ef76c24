// ycfilter --sweep: reads the first frame of INPUT (the first of --frames,
// from the stream --video-stream picks),
// filters one crop of it once per combination of the swept values, and
// writes the contact sheet as a single picture through the picture output
// (complete or not at all, an existing file only with --overwrite).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/filter_host.h"
#include "tools/cli_options.h"
#include "tools/media/input/source_opener.h"
#include "tools/media/output/output_plan.h"

namespace yc {

struct ContactSheetJob {
    InputRequest input;  // the sheet shows the first frame of its range
    OutputRequest output;
    std::vector<CliOptions::Sweep> sweeps;
    std::optional<CliOptions::Crop> crop;  // default: the most detailed window
    bool choose_threads = false;           // set the host's thread count for the crop
    bool auto_preset = false;              // --preset auto, measured on the whole frame
    std::function<void()> apply_settings;  // the --set options, after an automatic preset
};

// Throws std::runtime_error naming the problem; OUTPUT is then left as it was.
void WriteContactSheet(FilterHost& host, const ContactSheetJob& job);

}  // namespace yc
