// ycfilter's run over pictures and video: opens INPUT, plans OUTPUT, and
// streams the frames through the filter.
#pragma once

#include "host/filter_host.h"
#include "tools/cli_options.h"

namespace yc {

// Throws std::runtime_error naming the problem; OUTPUT is then left as it
// was (absent, or the file that was there).
void FilterMedia(FilterHost& host, const CliOptions& options);

}  // namespace yc
