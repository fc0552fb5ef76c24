// The progress line on a terminal: frames done of the total, frames per
// second and the time left, redrawn in place on standard error a few times
// a second. Silent when disabled.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace yc {

class ProgressLine {
public:
    // `total` frames expected (an estimate), or -1 if unknown.
    ProgressLine(bool enabled, int64_t total, std::FILE* stream = stderr);
    void FrameDone();
    // Draws the final state, the frames done as the total, and ends the line.
    void Finish();

    // The text of the line, for `done` frames after `seconds`.
    static std::string Format(int64_t done, int64_t total, double seconds);

private:
    void Draw();

    bool enabled_;
    int64_t total_;
    std::FILE* stream_;
    int64_t done_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
    bool drawn_ = false;
};

}  // namespace yc
