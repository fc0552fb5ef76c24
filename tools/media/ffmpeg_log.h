// FFmpeg's own log, kept instead of printed: its error messages explain
// refusals ("MPEG-1/2 does not support 12800/1 fps") far better than an
// AVERROR code, and errors while reading show that an input is damaged.
#pragma once

#include <cstdint>
#include <string>

namespace yc {

// Installs the log callback (once per process). Messages at error level
// and above are kept; nothing is printed.
void CaptureFfmpegLog();

// Why the last encoder, muxer or call on this thread failed, then forgets
// it: the first error an encoder or muxer logged on any thread since the
// last call, else the latest error logged on the calling thread (one line,
// without FFmpeg's trailing newline). Empty if there was none.
std::string TakeFfmpegError();

// Errors logged so far by demuxers and decoders, on any thread: a damaged
// or cut-off input shows up here even when every call succeeded.
struct InputTrouble {
    int64_t count = 0;
    std::string first;  // the first such message
};
InputTrouble InputErrorsLogged();

}  // namespace yc
