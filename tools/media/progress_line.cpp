/*
 * Keeps a count of finished frames and redraws one status line in place, at most once every 250
 * ms, while holding the terminal lock that FFmpeg's lines also go through. FrameDone counts each
 * frame and may redraw. Finish replaces the estimated total with the final count, draws once more
 * and ends the line. Format only builds the text, so it works without a terminal.
 */
#include "tools/media/progress_line.h"

#include <cmath>
#include <string>

#include "tools/media/ffmpeg/ffmpeg_log.h"

namespace yc {

namespace {

// Rounds to whole seconds, then shows H:MM:SS from an hour up and M:SS below; 3725.4 s gives
// 1:02:05, and 65 s gives 1:05.
std::string Clock(double seconds) {
    const long total = std::lround(seconds);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

// As ffmpeg counts: kB of 1024 bytes, MB of 1024 kB.
std::string Size(int64_t bytes) {
    char text[32];
    // Below 1 MB, kilobytes are rounded up, so 1 byte shows as 1 kB and 0 bytes as 0 kB; from 1 MB
    // there is one decimal, so 1572864 bytes gives 1.5 MB.
    if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%lld kB", static_cast<long long>((bytes + 1023) / 1024));
    else
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

}  // namespace

ProgressLine::ProgressLine(bool enabled, int64_t total, std::FILE* stream)
    : enabled_(enabled), total_(total), stream_(stream), start_(std::chrono::steady_clock::now()), last_draw_(start_) {}

std::string ProgressLine::Format(int64_t done, int64_t total, double seconds, int64_t output_bytes) {
    // Before any time has passed the rate is 0, which makes the time left show as "?".
    const double rate = seconds > 0.0 ? done / seconds : 0.0;
    char text[160];
    if (total > 0) {
        // An estimate can fall short of the frames actually done, and taking the larger keeps the
        // percentage at or below 100 and the time left from going negative: 120 done of an
        // estimated 100 shows 120 of 120 (100%).
        const int64_t shown_total = std::max(total, done);
        // 50 of 200 frames after 10 s gives 5 fps, so 150 frames left / 5 = 30 s, shown as 0:30.
        const std::string left = rate > 0.0 ? Clock((shown_total - done) / rate) : "?";
        std::snprintf(text, sizeof text, "frame %lld of %lld (%d%%), %.1f fps, %s left", static_cast<long long>(done),
                      static_cast<long long>(shown_total), static_cast<int>(100 * done / shown_total), rate,
                      left.c_str());
    } else {
        std::snprintf(text, sizeof text, "frame %lld, %.1f fps", static_cast<long long>(done), rate);
    }
    return output_bytes >= 0 ? text + (", " + Size(output_bytes)) : std::string(text);
}

void ProgressLine::Draw() {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // \r and clear to the end of the line: redraw in place. FFmpeg's lines
    // go to the same terminal: one at a time.
    std::lock_guard lock(TerminalLock());
    std::fprintf(stream_, "\r%s\x1b[K", Format(done_, total_, seconds, output_bytes_).c_str());
    std::fflush(stream_);
    SetProgressLineShown(true);
    drawn_ = true;
}

void ProgressLine::FrameDone(int64_t output_bytes) {
    // Frames and sizes are counted even when the line is disabled; only the drawing is skipped.
    ++done_;
    output_bytes_ = output_bytes;
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // The first frame is always drawn, and after that there is at most one redraw per 250 ms;
    // frames skipped here still show in the next draw's count.
    if (drawn_ && now - last_draw_ < std::chrono::milliseconds(250)) return;
    last_draw_ = now;
    Draw();
}

void ProgressLine::Finish(int64_t output_bytes) {
    if (!enabled_) return;
    // The total was the container's estimate; the count is known now.
    total_ = done_;
    output_bytes_ = output_bytes;
    Draw();
    // Draw has already released the lock, so the closing newline takes it again; the newline
    // leaves the final line on screen for whatever prints next.
    std::lock_guard lock(TerminalLock());
    std::fputc('\n', stream_);
    SetProgressLineShown(false);
}

}  // namespace yc
