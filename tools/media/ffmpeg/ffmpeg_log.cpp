#include "tools/media/ffmpeg/ffmpeg_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "tools/media/ffmpeg/ffmpeg.h"

namespace yc {

namespace {

thread_local std::string last_error;
std::mutex mutex;
InputTrouble input_trouble;
// The first error of an encoder or muxer since the last TakeFfmpegError():
// frame-threaded encoders explain a refusal on their own threads, and the
// calling thread only hears "init failed".
std::string first_output_error;
// Encoders' warnings since the last TakeEncoderWarnings(), a few at most:
// some encoders only warn about settings they ignore.
std::vector<std::string> encoder_warnings;
constexpr size_t kKeptWarnings = 16;

AVClassCategory CategoryOf(void* context) {
    if (context == nullptr) return AV_CLASS_CATEGORY_NA;
    const AVClass* cls = *static_cast<AVClass**>(context);
    if (cls == nullptr) return AV_CLASS_CATEGORY_NA;
    return cls->get_category ? cls->get_category(context) : cls->category;
}

bool IsInputSide(void* context) {
    const AVClassCategory category = CategoryOf(context);
    return category == AV_CLASS_CATEGORY_DEMUXER || category == AV_CLASS_CATEGORY_DECODER ||
           category == AV_CLASS_CATEGORY_INPUT;
}

// One line of a message, without FFmpeg's trailing newline.
std::string OneLine(const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (const size_t newline = line.find('\n'); newline != std::string::npos) line.resize(newline);
    return line;
}

std::atomic<int> passed_level{AV_LOG_QUIET};
std::atomic<bool> default_level{false};
std::mutex terminal;
bool progress_shown = false;  // under `terminal`
int line_start = 1;           // FFmpeg's own state: the next message starts a line (under `terminal`)
bool holding = false;         // under `terminal`: lines go to `held` instead of standard error
std::string held;

// Writes under `terminal`.
void Write(const std::string& text) {
    if (holding) {
        held += text;
        return;
    }
    if (progress_shown) {
        std::fputs("\r\x1b[K", stderr);
        progress_shown = false;
    }
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void Pass(void* context, int level, const char* format, va_list arguments) {
    std::lock_guard lock(terminal);
    const bool at_start = line_start != 0;
    char text[1024];
    av_log_format_line2(context, level, format, arguments, text, sizeof text, &line_start);
    if (text[0] == '\0') return;
    std::string line = at_start && text[0] != '[' ? std::string("ffmpeg: ") + text : std::string(text);
    // A message FFmpeg would continue with the next one ends here: our own
    // lines never start in the middle of one of FFmpeg's.
    if (line.back() != '\n') {
        line += '\n';
        line_start = 1;
    }
    Write(line);
}

// Without --loglevel: the warnings of demuxers and decoders, which tell of
// damaged input, and nothing else. Errors are quoted in ycfilter's own
// one-line message; the writing side's warnings are about settings
// ycfilter chose.
bool Passed(void* context, int level) {
    if (!default_level.load()) return level <= passed_level.load();
    return level > AV_LOG_ERROR && level <= AV_LOG_WARNING && IsInputSide(context);
}

void KeepOrPass(void* context, int level, const char* format, va_list arguments) {
    if (Passed(context, level)) {
        va_list copy;
        va_copy(copy, arguments);
        Pass(context, level, format, copy);
        va_end(copy);
    }
    if (level > AV_LOG_WARNING) return;
    const std::string line = OneLine(format, arguments);
    if (line.empty()) return;
    if (level > AV_LOG_ERROR) {
        if (CategoryOf(context) != AV_CLASS_CATEGORY_ENCODER) return;
        std::lock_guard lock(mutex);
        if (encoder_warnings.size() < kKeptWarnings) encoder_warnings.push_back(line);
        return;
    }
    last_error = line;
    std::lock_guard lock(mutex);
    if (IsInputSide(context)) {
        if (input_trouble.count++ == 0) input_trouble.first = line;
    } else if (first_output_error.empty()) {
        first_output_error = line;
    }
}

// FFmpeg's log callback: nothing may escape into C code (a full memory
// costs a message, not the process).
void Keep(void* context, int level, const char* format, va_list arguments) {
    try {
        KeepOrPass(context, level, format, arguments);
    } catch (...) {}
}

}  // namespace

void CaptureFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(Keep);
    });
}

void PassFfmpegLog(const std::string& level) {
    if (level.empty()) {
        CaptureFfmpegLog();
        default_level = true;
        av_log_set_level(AV_LOG_WARNING);
        return;
    }
    default_level = false;
    static const std::pair<const char*, int> kLevels[] = {{"quiet", AV_LOG_QUIET},     {"error", AV_LOG_ERROR},
                                                          {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
                                                          {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG}};
    for (const auto& [name, value] : kLevels) {
        if (level != name) continue;
        CaptureFfmpegLog();
        passed_level = value;
        // The callback hears warnings in any case: our own messages quote
        // errors, and encoders' warnings about their settings.
        av_log_set_level(value > AV_LOG_WARNING ? value : AV_LOG_WARNING);
        return;
    }
    throw std::runtime_error("--loglevel '" + level + "' is not quiet, error, warning, info, verbose or debug");
}

HeldFfmpegLog::HeldFfmpegLog() {
    std::lock_guard lock(terminal);
    holding = default_level.load();
    held.clear();
}

HeldFfmpegLog::~HeldFfmpegLog() {
    std::lock_guard lock(terminal);
    holding = false;
    held.clear();
}

void HeldFfmpegLog::Release() {
    std::lock_guard lock(terminal);
    holding = false;
    if (!held.empty()) Write(held);
    held.clear();
}

std::mutex& TerminalLock() { return terminal; }

void SetProgressLineShown(bool shown) { progress_shown = shown; }

std::string TakeFfmpegError() {
    std::string message;
    message.swap(last_error);
    std::lock_guard lock(mutex);
    if (!first_output_error.empty()) message.swap(first_output_error);
    first_output_error.clear();
    return message;
}

std::vector<std::string> TakeEncoderWarnings() {
    std::lock_guard lock(mutex);
    std::vector<std::string> warnings;
    warnings.swap(encoder_warnings);
    return warnings;
}

InputTrouble InputErrorsLogged() {
    std::lock_guard lock(mutex);
    return input_trouble;
}

}  // namespace yc
