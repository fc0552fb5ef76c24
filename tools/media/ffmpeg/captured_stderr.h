// What libraries print straight to standard error while an encoder is
// opened: x264 and x265 write their complaints themselves, not through
// FFmpeg's log, and would repeat them for every setting tried. Held back
// so that a refusal is one line quoting the encoder; given back unchanged
// when all went well.
#pragma once

#include <cstdio>
#include <string>

namespace yc {

class CapturedStderr {
public:
    // From here on, standard error (descriptor 2) goes to a temporary
    // file. If that cannot be arranged, nothing is captured.
    CapturedStderr();
    // Restores standard error; what was captured and not taken is dropped.
    ~CapturedStderr();
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // Restores standard error and returns what was written to it meanwhile.
    std::string Take();
    // Restores standard error and writes what was captured to it.
    void GiveBack();

private:
    void Restore();

    int saved_ = -1;  // the real standard error while captured
    std::FILE* file_ = nullptr;
};

// The encoder's own reason in text it printed: the message of the first
// "[error]: " line ("x264 [error]: invalid tune 'x'" gives "invalid tune
// 'x'"), or empty.
std::string FirstErrorLine(const std::string& text);

}  // namespace yc
