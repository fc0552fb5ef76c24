/*
 * Sends FFmpeg's log messages of error level and worse into three stores instead of the terminal:
 * the latest line of each thread, the first encoder or muxer error from any thread, and a count
 * with the first line of demuxer and decoder errors. Keep is the callback that CaptureFfmpegLog
 * installs, and TakeFfmpegError and InputErrorsLogged read the stores, the shared ones under one
 * mutex.
 */
#include "tools/media/ffmpeg_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "tools/media/ffmpeg.h"

namespace yc {

namespace {

thread_local std::string last_error;
std::mutex mutex;
InputTrouble input_trouble;
// The first error of an encoder or muxer since the last TakeFfmpegError():
// frame-threaded encoders explain a refusal on their own threads, and the
// calling thread only hears "init failed".
std::string first_output_error;

// An FFmpeg log context starts with a pointer to its AVClass, and get_category, when set,
// overrides the class's fixed category. A null context or class counts as the output side.
bool IsInputSide(void* context) {
    if (context == nullptr) return false;
    const AVClass* cls = *static_cast<AVClass**>(context);
    if (cls == nullptr) return false;
    AVClassCategory category = cls->category;
    if (cls->get_category) category = cls->get_category(context);
    return category == AV_CLASS_CATEGORY_DEMUXER || category == AV_CLASS_CATEGORY_DECODER ||
           category == AV_CLASS_CATEGORY_INPUT;
}

void Keep(void* context, int level, const char* format, va_list arguments) {
    // In FFmpeg a lower level is more severe, so warnings and anything milder are dropped here.
    if (level > AV_LOG_ERROR) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // Only the first line is kept, and vsnprintf has already cut the text at 511 bytes.
    if (const size_t newline = line.find('\n'); newline != std::string::npos) line.resize(newline);
    if (line.empty()) return;
    last_error = line;
    std::lock_guard lock(mutex);
    if (IsInputSide(context)) {
        if (input_trouble.count++ == 0) input_trouble.first = line;
    } else if (first_output_error.empty()) {
        first_output_error = line;
    }
}

}  // namespace

void CaptureFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(Keep);
    });
}

std::string TakeFfmpegError() {
    std::string message;
    message.swap(last_error);
    std::lock_guard lock(mutex);
    // When an output error is present it replaces the thread's own line, and both stores end up
    // cleared either way.
    if (!first_output_error.empty()) message.swap(first_output_error);
    first_output_error.clear();
    return message;
}

InputTrouble InputErrorsLogged() {
    std::lock_guard lock(mutex);
    return input_trouble;
}

}  // namespace yc
