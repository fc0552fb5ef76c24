/*
 * Redirects descriptor 2 into a temporary file for the object's lifetime, so that text libraries
 * print directly can be read back or replayed. The constructor swaps the descriptor, Restore swaps
 * it back, and Take and GiveBack read the file. When any setup step fails, both members stay unset
 * and every later call does nothing and yields empty text.
 */
#include "tools/media/ffmpeg/captured_stderr.h"

#include <unistd.h>

#include "tools/media/ffmpeg/ffmpeg_log.h"

namespace yc {

CapturedStderr::CapturedStderr() {
    // Text still buffered from before the capture is flushed first so it reaches the real standard
    // error, not the file.
    std::fflush(stderr);
    file_ = std::tmpfile();
    if (file_ == nullptr) return;
    saved_ = dup(STDERR_FILENO);
    // On failure, everything acquired so far is released, leaving saved_ at -1 and file_ null so
    // that Restore and Take become no-ops.
    if (saved_ < 0 || dup2(fileno(file_), STDERR_FILENO) < 0) {
        if (saved_ >= 0) close(saved_);
        saved_ = -1;
        std::fclose(file_);
        file_ = nullptr;
    }
}

CapturedStderr::~CapturedStderr() {
    // Closing the file without reading it discards whatever was captured.
    Restore();
    if (file_ != nullptr) std::fclose(file_);
}

void CapturedStderr::Restore() {
    if (saved_ < 0) return;
    // Flushes stdio's buffer while descriptor 2 still points at the file, so captured text is not
    // written to the terminal.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
}

std::string CapturedStderr::Take() {
    Restore();
    std::string text;
    if (file_ == nullptr) return text;
    // Writes left the file position at the end, so reading must start again from the beginning.
    std::rewind(file_);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) text.append(buffer, n);
    std::fclose(file_);
    file_ = nullptr;
    return text;
}

void CapturedStderr::GiveBack() {
    const std::string text = Take();
    if (text.empty()) return;
    // Replays under the terminal lock so the text is not interleaved with FFmpeg's lines or the
    // progress line.
    std::lock_guard lock(TerminalLock());
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

std::string FirstErrorLine(const std::string& text) {
    const std::string mark = "[error]: ";
    const size_t at = text.find(mark);
    if (at == std::string::npos) return {};
    const size_t start = at + mark.size();
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '.')) line.pop_back();
    return line;
}

}  // namespace yc
