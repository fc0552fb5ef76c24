// ycfilter: runs one of our filter plug-ins over frames, outside the editor.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/filter_host.h"
#include "host/filter_threads.h"
#include "host/plugin_library.h"
#include "tools/atomic_output.h"
#include "tools/cli_help.h"
#include "tools/cli_options.h"
#include "tools/endpoint_kinds.h"
#include "tools/filter_catalog.h"
#include "tools/filter_presets.h"
#include "tools/output_destination.h"
#include "tools/pipeline/thread_budget.h"
#include "tools/standard_streams.h"
#if defined(YC_WITH_MEDIA)
#include "tools/media/ffmpeg/ffmpeg_versions.h"
#include "tools/media/jobs/contact_sheet_job.h"
#include "tools/media/jobs/media_job.h"
#else
#include "tools/pipeline/raw_run.h"
#endif

#if defined(_WIN32)
#include <windows.h>
#endif

namespace yc {
namespace {

std::filesystem::path ToolDirectory() {
#if defined(_WIN32)
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return std::filesystem::path(path).parent_path();
#else
    return std::filesystem::canonical("/proc/self/exe").parent_path();
#endif
}

// Columns a UTF-8 string takes on a terminal: CJK characters and full-width
// forms take two.
size_t DisplayWidth(const std::string& text) {
    size_t columns = 0;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length && i + k < text.size(); ++k)
            code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                          (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                          (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                          (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x20000;
        columns += wide ? 2 : 1;
        i += length;
    }
    return columns;
}

std::string PadTo(const std::string& text, size_t columns) {
    const size_t width = DisplayWidth(text);
    return text + std::string(width < columns ? columns - width : 0, ' ');
}

// One line per control: index, label, alias, default, range and, for the
// built-in filters, what the control does. Each column is as wide as its
// longest entry (at least the usual width), so the columns line up.
void PrintControls(const FilterHost& host, const std::string& filter) {
    struct Line {
        std::string index, label, alias, default_value, range, meaning;
    };
    std::vector<Line> lines{{"index", "label", "alias", "default", "range", "meaning"}};
    int tracks = 0;
    bool meanings = false;
    for (const ControlInfo& control : host.controls()) {
        const bool track = control.kind == ControlInfo::Kind::Track;
        tracks += track ? 1 : 0;
        const std::string alias = ControlAlias(host.name(), control);
        const std::string meaning = ControlMeaning(host.name(), control);
        meanings = meanings || !meaning.empty();
        lines.push_back({(track ? "track:" : "check:") + std::to_string(control.index), control.label,
                         alias.empty() ? "-" : alias, std::to_string(control.default_value),
                         std::to_string(control.minimum) + ".." + std::to_string(control.maximum), meaning});
    }
    size_t widths[5] = {9, 16, 12, 8, 0};
    for (const Line& line : lines) {
        const std::string* cells[5] = {&line.index, &line.label, &line.alias, &line.default_value, &line.range};
        for (size_t i = 0; i < 5; ++i) widths[i] = std::max(widths[i], DisplayWidth(*cells[i]));
    }
    std::printf("%s (%s): %d track bars, %d check boxes\n", host.name().c_str(), filter.c_str(), tracks,
                static_cast<int>(host.controls().size()) - tracks);
    for (const Line& line : lines) {
        const std::string right_aligned(widths[3] - line.default_value.size(), ' ');
        std::string text = PadTo(line.index, widths[0]) + " " + PadTo(line.label, widths[1]) + " " +
                           PadTo(line.alias, widths[2]) + " " + right_aligned + line.default_value + "  ";
        text += meanings ? PadTo(line.range, widths[4]) + "  " + line.meaning : line.range;
        std::printf("%s\n", text.c_str());
    }
}

void ApplySettings(FilterHost& host, const CliOptions& options) {
    for (const auto& [key, text] : options.settings) {
        const ControlInfo& control = FindControl(host, key);
        const int32_t value = ParseInteger(text, "value for " + key);
        // Refusals name the control as the user wrote it: its label, its
        // alias or track:N.
        const std::string name = "value " + std::to_string(value) + " for \"" + key + "\" ";
        if (control.kind == ControlInfo::Kind::Track && (value < control.minimum || value > control.maximum))
            throw std::runtime_error(name + "is outside its range " + std::to_string(control.minimum) + ".." +
                                     std::to_string(control.maximum));
        if (control.kind == ControlInfo::Kind::Check && value != 0 && value != 1)
            throw std::runtime_error(name + "must be 0 or 1");
        if (control.kind == ControlInfo::Kind::Track)
            host.SetTrack(control.index, value);
        else
            host.SetCheck(control.index, value);
    }
}

// The threads the command line asks for; the run shares them out once it
// knows the frame size.
ThreadRequest ThreadRequestOf(const CliOptions& options) { return {options.threads, options.frame_threads}; }

// ycfilter's version, each built-in plug-in's listed name (as the library
// beside the tool gives it), and FFmpeg's libraries.
void PrintVersion() {
    std::printf("ycfilter %s\n", YC_VERSION);
    for (const BuiltInFilter& filter : BuiltInFilters()) {
        std::string listed;
        try {
            PluginLibrary library(LocatePlugin(filter.name, ToolDirectory()));
            listed = library.descriptor()->name ? library.descriptor()->name : "?";
        } catch (const std::exception& error) {
            listed = std::string("not available: ") + error.what();
        }
        std::printf("%.*s %s (%s)\n", static_cast<int>(filter.name.size()), filter.name.data(), YC_VERSION,
                    listed.c_str());
    }
#if defined(YC_WITH_MEDIA)
    WriteStandardOutput(FfmpegVersions());
#else
    std::fputs("built without FFmpeg: raw frames only\n", stdout);
#endif
}

#if defined(YC_WITH_MEDIA)
// What the command line asks of OUTPUT; `drop_alpha` for pictures shown
// side by side, which are opaque.
OutputRequest OutputRequestOf(const CliOptions& options, bool drop_alpha) {
    OutputRequest request;
    request.path = options.output;
    request.codec = options.codec;
    request.crf = options.crf;
    request.depth = options.depth;
    request.overwrite = options.overwrite;
    request.drop_alpha = drop_alpha || options.drop_alpha;
    request.format = options.format;
    return request;
}

// INPUT and how to read it, the same for every job.
InputRequest InputRequestOf(const CliOptions& options) {
    InputRequest request;
    request.path = options.input;
    request.raw_width = options.width;
    request.raw_height = options.height;
    request.pitch = options.pitch;
    request.range = FrameRange{options.first_frame, options.end_frame};
    request.span = TimeSpan{options.start_time, options.duration};
    request.keep_partial = options.keep_partial;
    request.video_stream = options.video_stream;
    request.threads = ThreadRequestOf(options);
    return request;
}

// The streams to write and the encoder's settings, from the command line.
void ApplyOutputOptions(const CliOptions& options, MediaJob& job) {
    auto stream_choice = [](const std::string& text) {
        StreamChoice choice;
        if (text == "none")
            choice.mode = StreamChoice::Mode::Drop;
        else if (text == "copy")
            choice.mode = StreamChoice::Mode::Copy;
        else if (!text.empty())
            choice = StreamChoice{StreamChoice::Mode::Encode, text};
        return choice;
    };
    job.output.audio = stream_choice(options.audio);
    job.output.subtitles = stream_choice(options.subtitles);
    job.output.encoder_preset = options.encoder_preset;
    job.output.bit_rate = options.bit_rate;
    job.output.pix_fmt = options.pix_fmt;
    job.output.encoder_options = options.encoder_options;
    job.output.keep_format = options.keep_format;
    job.output.lossless = options.lossless;
}
#endif

int Run(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fputs(ShortUsage().c_str(), stderr);
        return 2;
    }
    const CliOptions options = ParseCommandLine(args);
    if (options.help) {
        WriteStandardOutput(HelpText());
        return 0;
    }
    if (options.version) {
        PrintVersion();
        return 0;
    }
    // Pictures and video learn their size once opened, and the host's
    // threads are adjusted then.
    const int threads = options.threads > 0 ? options.threads
                        : options.width > 0 ? DefaultFilterThreads(options.width, options.height)
                                            : 1;
    const LoadedFilter filter = OpenFilter(options.filter, ToolDirectory(), threads);
    FilterHost& host = *filter.host;
    if (options.list) {
        PrintControls(host, options.filter);
        WriteStandardOutput(PresetListing(host));
        return 0;
    }
    // Refused before a byte of INPUT is read.
    CheckOutputDestination(
        options.input, options.output,
        IsRawOutput(options.output, !options.format.empty()) ? std::string("raw frames") : options.format + " data");
    // A named preset first, then every --set; auto decides later, from the pictures.
    const bool auto_preset = options.preset == "auto";
    if (!options.preset.empty()) CheckOrApplyPreset(host, options.preset);
    ApplySettings(host, options);
    // Frame threads: built-in filters make new instances in this process; a
    // plug-in given by path is loaded again from private copies, each with
    // its own state.
    const FilterMaker make_instance = [&](int instance_threads) {
        return OpenFilter(options.filter, ToolDirectory(), instance_threads, PluginLibrary::LoadAs::PrivateCopy);
    };
#if defined(YC_WITH_MEDIA)
    if (!options.sweeps.empty()) {
        WriteContactSheet(
            host, ContactSheetJob{InputRequestOf(options), OutputRequestOf(options, true), options.sweeps, options.crop,
                                  options.threads == 0, auto_preset, [&] { ApplySettings(host, options); }});
        return 0;
    }
    MediaJob job;
    job.input = InputRequestOf(options);
    job.output = OutputRequestOf(options, options.compare);
    ApplyOutputOptions(options, job);
    job.compare = options.compare;
    job.autorotate = !options.no_autorotate;
    job.make_instance = make_instance;
    job.quiet = options.quiet;
    job.stats = options.stats;
    job.loglevel = options.loglevel;
    job.auto_preset = auto_preset;
    job.apply_settings = [&] { ApplySettings(host, options); };
    FilterMedia(host, job);
#else
    RawRun run;
    run.input = options.input;
    run.output = options.output;
    run.width = options.width;
    run.height = options.height;
    run.pitch = options.pitch;
    run.overwrite = options.overwrite;
    run.keep_partial = options.keep_partial;
    run.threads = ThreadRequestOf(options);
    run.make_instance = make_instance;
    run.auto_preset = auto_preset;
    run.apply_settings = [&] { ApplySettings(host, options); };
    FilterRawFrames(host, run);
#endif
    return 0;
}

}  // namespace
}  // namespace yc

namespace yc {
namespace {

// The exit status of a run, with one line on standard error for a failure.
int StatusOf(const std::vector<std::string>& args) {
    try {
        const int status = Run(args);
        FlushStandardOutput();
        return status;
    } catch (const UsageError& error) {
        std::fprintf(stderr, "ycfilter: %s (%s)\n", error.what(), kHelpPointer);
        return 2;
    } catch (const std::bad_alloc&) {
        std::fputs("ycfilter: out of memory while filtering\n", stderr);
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ycfilter: %s\n", error.what());
        return 1;
    }
}

}  // namespace
}  // namespace yc

int main(int argc, char** argv) {
    yc::KeepStandardStreamsOpen();
    // Before any output is opened: an interrupted run leaves no temporary
    // files behind.
    yc::InstallInterruptCleanup();
    const int status = yc::StatusOf(std::vector<std::string>(argv + 1, argv + argc));
    // A run stopped by Ctrl-C (--keep-partial) has finished its output, and
    // its caller learns that it was interrupted.
    if (yc::StopRequested()) yc::EndAsInterrupted();
    return status;
}
