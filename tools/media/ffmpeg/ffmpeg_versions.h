// The versions of the FFmpeg libraries ycfilter runs with, for --version.
#pragma once

#include <string>

namespace yc {

// One line per library, "libavformat 59.27.100", the version the library
// reports at run time, and FFmpeg's own release name last.
std::string FfmpegVersions();

}  // namespace yc
