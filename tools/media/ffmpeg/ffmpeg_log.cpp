#include "tools/media/ffmpeg/ffmpeg_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "tools/media/ffmpeg/ffmpeg.h"

namespace yc {

namespace {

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
bool holding = false;         // under `terminal`: lines go to `held` instead of standard error
std::string held;

// Writes under `terminal`.
void Write(std::string_view text) {
    if (holding) {
        held.append(text);
        return;
    }
    if (progress_shown) {
        std::fputs("\r\x1b[K", stderr);
        progress_shown = false;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Without --loglevel: the warnings of demuxers and decoders, which tell of
// damaged input, and nothing else. Errors are quoted in ycfilter's own
// one-line message; the writing side's warnings are about settings
// ycfilter chose.
bool Passed(void* context, int level) {
    if (!default_level.load()) return level <= passed_level.load();
    return level > AV_LOG_ERROR && level <= AV_LOG_WARNING && IsInputSide(context);
}

// An error as our own messages quote it: its first line, without FFmpeg's
// line end.
std::string_view ErrorLine(std::string_view text) {
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
    return text;
}

// Text in fixed storage, cut at its capacity.
template <size_t kCapacity>
struct Text {
    char data[kCapacity] = {};
    size_t length = 0;

    void Append(std::string_view more) {
        const size_t room = kCapacity - 1 - length;
        more = more.substr(0, room);
        more.copy(data + length, more.size());
        length += more.size();
        data[length] = '\0';
    }
    std::string_view view() const { return {data, length}; }
    void Clear() { length = 0; }
};

// FFmpeg writes some messages in pieces, each a call of its own
// ("Packet corrupt (stream = 0, dts = 9)" then ".\n"). Each thread gathers
// its pieces until the line ends, so that a line is printed and kept
// whole, never torn by another thread's lines or our own. As in FFmpeg's
// own log, each piece is shown or not by its own level.
//
// Fixed storage, set up without running any code: a thread's state costs
// no allocation, and needs no destructor (which the C library could only
// register by allocating, and aborts when it cannot). A line a thread never
// ends is lost with the thread.
struct PendingLine {
    int print_prefix = 1;  // FFmpeg's state: the next shown piece starts a line
    Text<2048> shown;
    Text<1024> error;  // an error line so far
    bool error_input_side = false;
    Text<1024> last_error;  // this thread's latest whole error line
};

constinit thread_local PendingLine pending;

void Show() {
    if (pending.shown.length == 0) return;
    if (pending.shown.view().back() != '\n') {
        if (pending.shown.length + 1 == sizeof pending.shown.data) --pending.shown.length;
        pending.shown.Append("\n");
    }
    const std::string_view line = pending.shown.view();
    pending.shown.Clear();  // the text stays until the next piece
    std::lock_guard lock(terminal);
    Write(line);
}

// Keeps an error line for our own messages.
void KeepError() {
    const std::string_view line = ErrorLine(pending.error.view());
    pending.last_error.Clear();
    pending.last_error.Append(line);
    pending.error.Clear();
    if (line.empty()) return;
    std::lock_guard lock(mutex);
    if (pending.error_input_side) {
        if (input_trouble.count++ == 0) input_trouble.first = line;
    } else if (first_output_error.empty()) {
        first_output_error = line;
    }
}

void AddPiece(void* context, int level, const char* format, va_list arguments) {
    if (Passed(context, level)) {
        char piece[1024];
        va_list copy;
        va_copy(copy, arguments);
        const bool at_start = pending.print_prefix != 0;
        av_log_format_line2(context, level, format, copy, piece, sizeof piece, &pending.print_prefix);
        va_end(copy);
        if (at_start && piece[0] != '\0' && piece[0] != '[') pending.shown.Append("ffmpeg: ");
        pending.shown.Append(piece);
        if (pending.print_prefix != 0) Show();
    }
    if (level > AV_LOG_WARNING) return;
    if (level > AV_LOG_ERROR) {
        // Some encoders only warn about settings they ignore.
        if (CategoryOf(context) != AV_CLASS_CATEGORY_ENCODER) return;
        const std::string line = OneLine(format, arguments);
        if (line.empty()) return;
        std::lock_guard lock(mutex);
        if (encoder_warnings.size() < kKeptWarnings) encoder_warnings.push_back(line);
        return;
    }
    char piece[512];
    std::vsnprintf(piece, sizeof piece, format, arguments);
    if (pending.error.length == 0) pending.error_input_side = IsInputSide(context);
    pending.error.Append(piece);
    const std::string_view text = piece;
    if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) KeepError();
}

// FFmpeg's log callback. C calls it: nothing may be thrown from here.
void Keep(void* context, int level, const char* format, va_list arguments) noexcept {
    try {
        AddPiece(context, level, format, arguments);
    } catch (...) {
        // Out of memory: this message is lost. The call that logged it
        // fails on its own, and its error code is reported instead.
    }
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
    // This thread's latest error line, or what an error line has said so
    // far when a call failed before FFmpeg ended it.
    std::string message(pending.last_error.length > 0 ? pending.last_error.view() : ErrorLine(pending.error.view()));
    pending.last_error.Clear();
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
