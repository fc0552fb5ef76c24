// The progress line on a terminal: frames done of the total, frames per
// second, the time left and the output's size so far, redrawn in place on standard error a few times
// a second. Silent when disabled.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace yc {

class ProgressLine {
public:
    // `total` frames expected (an estimate), or -1 if unknown.
    ProgressLine(bool enabled, int64_t total, std::FILE* stream = stderr);
    // `output_bytes`: written to the output so far, or -1 if unknown.
    void FrameDone(int64_t output_bytes = -1);
    // Draws the final state, the frames done as the total and the output's
    // final size (-1 if unknown), and ends the line.
    void Finish(int64_t output_bytes = -1);

    // The text of the line, for `done` frames after `seconds`, with
    // `output_bytes` written (not shown if negative).
    static std::string Format(int64_t done, int64_t total, double seconds, int64_t output_bytes = -1);

private:
    void Draw();

    bool enabled_;
    int64_t total_;
    std::FILE* stream_;
    int64_t done_ = 0;
    int64_t output_bytes_ = -1;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
    bool drawn_ = false;
};

}  // namespace yc
