// FFmpeg's own log, kept instead of printed: its error messages explain
// refusals ("MPEG-1/2 does not support 12800/1 fps") far better than an
// AVERROR code, and errors while reading show that an input is damaged.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace yc {

// Installs the log callback (once per process). Messages at error level
// and above are kept, and encoders' warnings; nothing is printed.
void CaptureFfmpegLog();

// Passes FFmpeg's own messages of `level` (quiet, error, warning, info,
// verbose, debug) and more severe through to standard error, as FFmpeg
// writes them ("[h264 @ 0x55d0...] ..."), or with "ffmpeg: " in front when
// FFmpeg names no component. An empty `level` is the default: warnings of
// the reading side (demuxers, decoders) only, which tell of damaged input;
// errors are quoted in ycfilter's own one-line message instead. Errors are
// kept for our own messages in any case. Throws std::runtime_error for an
// unknown level.
void PassFfmpegLog(const std::string& level);

// Without --loglevel, FFmpeg's lines while an input is opened and probed
// are held back: an input that is refused then gets ycfilter's one line
// alone, and one that opens gets them printed by Release(). With a
// --loglevel they pass at once.
class HeldFfmpegLog {
public:
    HeldFfmpegLog();
    ~HeldFfmpegLog();  // drops what Release() did not print
    HeldFfmpegLog(const HeldFfmpegLog&) = delete;
    HeldFfmpegLog& operator=(const HeldFfmpegLog&) = delete;
    void Release();
};

// Standard error is shared by FFmpeg's lines and the progress line: each
// writes under this lock, and an FFmpeg line first clears a progress line
// that is on screen (it is redrawn below with the next frame).
std::mutex& TerminalLock();
void SetProgressLineShown(bool shown);  // call under TerminalLock()

// Why the last encoder, muxer or call on this thread failed, then forgets
// it: the first error an encoder or muxer logged on any thread since the
// last call, else the latest error logged on the calling thread (one line,
// without FFmpeg's trailing newline). Empty if there was none.
std::string TakeFfmpegError();

// The warnings encoders logged since the last call, on any thread, and
// forgets them: x264 and x265 only warn about settings they cannot parse.
std::vector<std::string> TakeEncoderWarnings();

// Errors logged so far by demuxers and decoders, on any thread: a damaged
// or cut-off input shows up here even when every call succeeded.
struct InputTrouble {
    int64_t count = 0;
    std::string first;  // the first such message
};
InputTrouble InputErrorsLogged();

}  // namespace yc
