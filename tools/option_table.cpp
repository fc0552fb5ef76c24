/*
 * Defines every command-line option as one constexpr row in kRows, pairing its spelling, help
 * text, group and needs bits with a store function that parses the value into CliOptions. Generic
 * templates take a pointer to a CliOptions member, so one instantiation serves each field of its
 * kind, while the option-specific setters check the shapes only their option takes. The store
 * functions report a refused value by throwing std::runtime_error. OptionRows exposes the rows in
 * order, FindOption looks one up by spelling, and GroupHeading gives a group's text.
 */
#include "tools/option_table.h"

#include <array>
#include <stdexcept>

#include "tools/frame_limits.h"

namespace yc {

namespace {

// A std::string copy of the option's name, so error messages can be joined to it with +.
std::string Named(std::string_view name) { return std::string(name); }

// Where each option's value goes. The generic ones serve every option of
// their kind; the others check what only their option has to.

template <bool CliOptions::*kField>
void SetFlag(const std::string&, std::string_view, CliOptions& options) {
    // A flag's value is ignored; giving the flag twice leaves it true.
    options.*kField = true;
}

// Stored as given, the empty string included; options that must not be empty use RequireText
// instead, as SetFormat does.
template <std::string CliOptions::*kField>
void SetText(const std::string& value, std::string_view, CliOptions& options) {
    options.*kField = value;
}

// The field's type is deduced from the member pointer; no range is checked, so --pitch takes
// whatever ParseInteger returns.
template <auto kField>
void SetWholeNumber(const std::string& value, std::string_view name, CliOptions& options) {
    options.*kField = ParseInteger(value, Named(name));
}

// Both bounds are inclusive: with 0..63 and the name --crf, 63 is stored and 64 throws "--crf 64
// is outside 0..63".
template <auto kField, int kMinimum, int kMaximum>
void SetWholeNumberIn(const std::string& value, std::string_view name, CliOptions& options) {
    const int32_t number = ParseInteger(value, Named(name));
    if (number < kMinimum || number > kMaximum)
        throw std::runtime_error(Named(name) + " " + std::to_string(number) + " is outside " +
                                 std::to_string(kMinimum) + ".." + std::to_string(kMaximum));
    // Written only after the check passes, so a refused value leaves the field as it was.
    options.*kField = number;
}

// --frame-threads: a count, or "auto" (0) for the choice on the way.
void SetFrameThreads(const std::string& value, std::string_view name, CliOptions& options) {
    // "auto" is matched before any parsing; a literal 0 goes on to the 1..16 check and is refused,
    // so 0 in frame_threads only comes from "auto".
    if (value == "auto")
        options.frame_threads = 0;
    else
        SetWholeNumberIn<&CliOptions::frame_threads, 1, 16>(value, name, options);
}

// KEY=VALUE with a non-empty KEY, appended in the order given.
template <std::vector<std::pair<std::string, std::string>> CliOptions::*kField>
void AddKeyValue(const std::string& value, std::string_view name, CliOptions& options) {
    // Split at the first '=', so the value may hold more: "a=b=c" gives key "a" and value "b=c";
    // "k=" gives an empty value, while "=v" and "k" are refused. Repeats are all kept, in order.
    const size_t equals = value.find('=');
    if (equals == std::string::npos || equals == 0)
        throw std::runtime_error(Named(name) + " '" + value + "' is not KEY=VALUE");
    (options.*kField).emplace_back(value.substr(0, equals), value.substr(equals + 1));
}

// Refuses only the empty string; `what` tells the user what the option expects.
void RequireText(const std::string& value, std::string_view name, const char* what) {
    if (value.empty()) throw std::runtime_error(Named(name) + " needs " + what);
}

// Any non-empty name is stored; whether such a preset exists is not checked here, and the message
// points the user to --list.
void SetPreset(const std::string& value, std::string_view name, CliOptions& options) {
    RequireText(value, name, "a name (see --list)");
    options.preset = value;
}

// Split at the first 'x': "1920x1080" gives width 1920 and height 1080.
void SetSize(const std::string& value, std::string_view, CliOptions& options) {
    const size_t x = value.find('x');
    if (x == std::string::npos) throw std::runtime_error("--size '" + value + "' is not WxH");
    options.width = ParseInteger(value.substr(0, x), "--size width");
    // The part after the first 'x' goes whole to ParseInteger, so "4x3x2" passes "3x2" as the
    // height.
    options.height = ParseInteger(value.substr(x + 1), "--size height");
    // Both sides are checked to be positive before CheckFrameSize sees them.
    if (options.width < 1 || options.height < 1)
        throw std::runtime_error("--size " + value + " is empty: width and height must be at least 1");
    // Refused here, before anything of that size is allocated.
    CheckFrameSize(options.width, options.height, "--size");
}

// A:B selects frames A to B-1: "10:20" gives first_frame 10 and end_frame 20, ":20" starts at 0,
// and "10:" sets no end. ":" alone and text without a colon are refused.
void SetFrames(const std::string& value, std::string_view, CliOptions& options) {
    const size_t colon = value.find(':');
    if (colon == std::string::npos || value == ":")
        throw std::runtime_error("--frames '" + value + "' is not A:B (frames A to B-1, counted from 0)");
    const std::string first = value.substr(0, colon);
    const std::string end = value.substr(colon + 1);
    options.first_frame = first.empty() ? 0 : ParseInteger(first, "--frames start");
    if (!end.empty()) options.end_frame = ParseInteger(end, "--frames end");
    // end_frame is compared only when set, so "5:5" and "7:3" are refused while "5:" passes; a
    // negative A is refused either way.
    if (options.first_frame < 0 || (options.end_frame && *options.end_frame <= options.first_frame))
        throw std::runtime_error("--frames " + value + " selects no frames: A:B needs 0 <= A < B");
}

// Serves --start and --duration; the text is read by ParseTime.
template <std::optional<int64_t> CliOptions::*kField>
void SetTime(const std::string& value, std::string_view name, CliOptions& options) {
    options.*kField = ParseTime(value, Named(name));
}

// Only emptiness is refused; the muxer name itself is stored as given.
void SetFormat(const std::string& value, std::string_view name, CliOptions& options) {
    RequireText(value, name, "a name (ffmpeg -muxers lists them)");
    options.format = value;
}

// Only these four depths pass: "--depth 14" is refused whatever the codec; whether the codec has
// the depth is not checked here.
void SetDepth(const std::string& value, std::string_view name, CliOptions& options) {
    const int32_t depth = ParseInteger(value, Named(name));
    if (depth != 8 && depth != 10 && depth != 12 && depth != 16)
        throw std::runtime_error(Named(name) + " " + std::to_string(depth) + " is not 8, 10, 12 or 16");
    options.depth = depth;
}

// Matched exactly, so "Drop" is refused; "keep" stores false in drop_alpha.
void SetAlpha(const std::string& value, std::string_view name, CliOptions& options) {
    if (value != "keep" && value != "drop")
        throw std::runtime_error(Named(name) + " '" + value + "' is not keep or drop");
    options.drop_alpha = value == "drop";
}

// Only a negative index is refused here; an index past the input's streams is not checked by this
// setter.
void SetVideoStream(const std::string& value, std::string_view name, CliOptions& options) {
    const int32_t index = ParseInteger(value, Named(name));
    if (index < 0)
        throw std::runtime_error(Named(name) + " " + std::to_string(index) +
                                 " is not a stream index (0, 1, ... as ffprobe numbers them)");
    options.video_stream = index;
}

// Any non-empty text is stored; copy, none and encoder names are not told apart here.
void SetAudio(const std::string& value, std::string_view name, CliOptions& options) {
    RequireText(value, name, "copy, none or an encoder such as aac");
    options.audio = value;
}

// Unlike --audio, only these two words pass, stored as the text itself.
void SetSubtitles(const std::string& value, std::string_view name, CliOptions& options) {
    if (value != "copy" && value != "none")
        throw std::runtime_error(Named(name) + " '" + value + "' is not copy or none");
    options.subtitles = value;
}

void SetEncoderPreset(const std::string& value, std::string_view name, CliOptions& options) {
    RequireText(value, name, "a name, e.g. slow");
    options.encoder_preset = value;
}

// The whole text goes to ParseBitRate, which is not given the option's name.
void SetBitRate(const std::string& value, std::string_view, CliOptions& options) {
    options.bit_rate = ParseBitRate(value);
}

// As with --encoder-preset, any non-empty name is stored unchecked.
void SetPixelFormat(const std::string& value, std::string_view name, CliOptions& options) {
    RequireText(value, name, "a name, e.g. yuv420p");
    options.pix_fmt = value;
}

// KEY=V1,V2,...: "sigma=1,2,4" gives key "sigma" and values 1, 2 and 4. "=1", "sigma" and "sigma="
// are refused before any value is parsed.
void AddSweep(const std::string& value, std::string_view, CliOptions& options) {
    const size_t equals = value.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
        throw std::runtime_error("--sweep '" + value + "' is not KEY=V1,V2,...");
    // The key is everything before the first '='; the values start empty and are filled below.
    CliOptions::Sweep sweep{value.substr(0, equals), {}};
    // Each piece runs from start to the next comma; on the last piece comma is npos, and substr
    // with that length takes the rest of the text.
    for (size_t start = equals + 1;;) {
        const size_t comma = value.find(',', start);
        // Empty pieces, as in "1,,2" or after a trailing comma, go to ParseInteger as empty text.
        sweep.values.push_back(ParseInteger(value.substr(start, comma - start), "--sweep value for " + sweep.key));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The duplicate check comes after all values are parsed, and the sweep is appended only when
    // its key is new; keys are compared exactly.
    for (const CliOptions::Sweep& other : options.sweeps)
        if (other.key == sweep.key) throw std::runtime_error("--sweep " + sweep.key + " is given twice");
    options.sweeps.push_back(std::move(sweep));
}

// WxH+X+Y: "640x360+10+20" has 'x' at 3 and '+' at 7 and 10, so width is "640", height the 3
// characters from 4, X the 2 from 8, and Y "20" from 11.
void SetCrop(const std::string& value, std::string_view, CliOptions& options) {
    const size_t x = value.find('x');
    const size_t plus = value.find('+');
    // The second '+' is looked for only after a first one; otherwise plus2 stays npos and the text
    // is refused.
    const size_t plus2 = plus == std::string::npos ? plus : value.find('+', plus + 1);
    // The 'x' must come before the first '+', so "10+0x5+1" is refused.
    if (x == std::string::npos || plus2 == std::string::npos || !(x < plus))
        throw std::runtime_error("--crop '" + value + "' is not WxH+X+Y");
    CliOptions::Crop crop;
    crop.width = ParseInteger(value.substr(0, x), "--crop width");
    crop.height = ParseInteger(value.substr(x + 1, plus - x - 1), "--crop height");
    crop.x = ParseInteger(value.substr(plus + 1, plus2 - plus - 1), "--crop x");
    crop.y = ParseInteger(value.substr(plus2 + 1), "--crop y");
    // Only the size and position are checked here; whether the crop fits inside the frame is not.
    if (crop.width < 1 || crop.height < 1 || crop.x < 0 || crop.y < 0)
        throw std::runtime_error("--crop " + value + " needs a size of at least 1x1 at X, Y >= 0");
    // The crop is stored whole, only once every part has passed.
    options.crop = crop;
}

// Exact, case-sensitive match against the six names; the stored value is the one given.
void SetLogLevel(const std::string& value, std::string_view name, CliOptions& options) {
    for (const char* level : {"quiet", "error", "warning", "info", "verbose", "debug"})
        if (value == level) {
            options.loglevel = value;
            return;
        }
    throw std::runtime_error(Named(name) + " '" + value + "' is not quiet, error, warning, info, verbose or debug");
}

using enum OptionGroup;

// Rows built with these helpers have no alias; a null argument is what marks a row as a flag.
constexpr OptionRow Flag(const char* name, OptionGroup group, uint8_t needs, const char* help, StoreOption store) {
    return OptionRow{name, nullptr, nullptr, group, needs, help, store};
}

constexpr OptionRow Valued(const char* name, const char* argument, OptionGroup group, uint8_t needs, const char* help,
                           StoreOption store) {
    return OptionRow{name, nullptr, argument, group, needs, help, store};
}

// The rows' order is the README table's order, and each group stands in one contiguous run. A need
// of kEveryRun (0) restricts nothing, and needs combine with |, as for --compare. Each spelling
// must be unique, since FindOption returns the first match.
constexpr std::array kRows = {
    // The filter's controls.
    Valued("--set", "KEY=VALUE", kControls, kEveryRun,
           "set a control before the first frame; KEY is the control's label, its ASCII alias, or track:N / "
           "check:N (see --list)",
           AddKeyValue<&CliOptions::settings>),
    Valued("--preset", "NAME", kControls, kEveryRun,
           "set the controls to a measured preset before the --set options (see --list); auto picks one by the "
           "noise of pictures spread through a seekable file (else of the first frame with content) and sets "
           "drovane's sigma to that noise, or leaves a clean source untouched",
           SetPreset),
    Flag("--list", kControls, kEveryRun,
         "print the filter's controls: index, label, alias, default, range and, for the built-in filters, what each "
         "one does",
         SetFlag<&CliOptions::list>),

    // Which frames, read and written how.
    Valued("--frames", "A:B", kFrames, kFfmpeg,
           "filter only frames A to B-1, counted from 0 (A: or :B for an open end); the output starts at time 0. A "
           "file is sought to the keyframe before A only where every frame is accounted for (MP4, MOV, AVI, Y4M at a "
           "constant rate), else decoded from the start: exact to the picture either way (--start is faster)",
           SetFrames),
    Valued("--start", "TIME", kFrames, kMediaInput,
           "filter from TIME on (seconds such as 12.5, or [HH:]MM:SS[.frac], from the input's start; -ss): from the "
           "keyframe before TIME, exact to the picture at TIME by timestamp; the output starts at time 0",
           SetTime<&CliOptions::start_time>),
    Valued("--duration", "TIME", kFrames, kMediaInput,
           "filter the pictures shown within TIME from the start (or from --start; -t); not with --frames",
           SetTime<&CliOptions::duration>),
    Valued("--size", "WxH", kFrames, kRawInput, "frame size of raw input (.yc, or - as raw frames)", SetSize),
    Valued("--pitch", "P", kFrames, kEveryRun,
           "row pitch of the host's images in pixels (default: the width rounded up to a multiple of 32)",
           SetWholeNumber<&CliOptions::pitch>),
    Valued("--format", "NAME", kFrames, kEncodedOutput,
           "FFmpeg muxer for OUTPUT (see ffmpeg -muxers): needed for media on standard output (- --format nut, y4m, "
           "matroska, mpegts, rawvideo, mp4 as fragments, ...) and for unusual extensions",
           SetFormat),
    Valued("--codec", "NAME", kFrames, kEncodedOutput,
           "encoder for OUTPUT (ffmpeg -encoders lists them: libx264, ffv1, png, ...)", SetText<&CliOptions::codec>),
    Valued("--crf", "N", kFrames, kEncodedOutput, "quality of lossy video: lower is better (default 18 for H.264)",
           SetWholeNumberIn<&CliOptions::crf, 0, 63>),
    Flag("--lossless", kFrames, kEncodedOutput,
         "code every sample exactly: FFV1 (in .mkv, .nut, .avi, ...) unless --codec names another lossless "
         "encoder (utvideo, ffvhuff, or libx264 in its lossless mode); keeps the source's depth and chroma",
         SetFlag<&CliOptions::lossless>),
    Valued("--depth", "BITS", kFrames, kEncodedOutput,
           "bits per sample of OUTPUT: 8 or 16 for PNG, 8/10/12/16 for video if the codec has it (default: as close "
           "to INPUT as the codec allows; pictures: 8, or 16 from a deeper INPUT; H.264/H.265 in .mp4/.mov/.mkv: 8, "
           "or 10 from HDR (PQ, HLG) INPUT)",
           SetDepth),
    Flag("--compare", kFrames, kFfmpeg | kFilterRun, "write the source on the left and the result on the right",
         SetFlag<&CliOptions::compare>),
    Valued("--alpha", "keep|drop", kFrames, kEncodedOutput,
           "keep the input's transparency (default; where OUTPUT's encoder cannot, an alpha channel that is opaque "
           "in every picture is left out with a note, and a transparent pixel stops the run) or drop it: the colours "
           "are written as stored",
           SetAlpha),
    Flag("--no-autorotate", kFrames, kMediaInput | kFilterRun,
         "write the pictures as stored: without it, pictures whose display matrix turns them (phone videos) are "
         "turned upright after the filter where OUTPUT cannot carry the matrix (all but .mp4/.mov; always with "
         "--compare)",
         SetFlag<&CliOptions::no_autorotate>),
    Flag("--overwrite", kFrames, kEveryRun, "replace OUTPUT if it exists (it must be a regular file)",
         SetFlag<&CliOptions::overwrite>),
    Flag("--keep-partial", kFrames, kEveryRun,
         "when INPUT ends inside a frame or is damaged, write the frames read before that to OUTPUT with a warning, "
         "and exit with status 0; on Ctrl-C (SIGINT), finish OUTPUT with the frames filtered so far",
         SetFlag<&CliOptions::keep_partial>),

    // Which streams are written, and the encoder's settings.
    Valued("--video-stream", "N", kStreams, kEncodedOutput | kMediaInput,
           "filter the input's stream N (-map 0:N); other video streams are not written (a note says so)",
           SetVideoStream),
    Valued("--audio", "copy|none|CODEC", kStreams, kEncodedOutput,
           "by default keep the sound where the container holds it and its players play it, else re-encode it to "
           "the container's usual codec (a note says so); copy: keep it as it is or refuse (-c:a copy), none: drop "
           "it (-an), or re-encode it (-c:a aac; also libopus, flac, mp3, ac3, pcm_s16le, ...)",
           SetAudio),
    Valued("--subtitles", "copy|none", kStreams, kEncodedOutput,
           "by default keep subtitles the container holds, convert text ones it does not to its text format "
           "(mov_text, WebVTT) and drop the others with a note; copy: keep them as they are or refuse (-c:s copy), "
           "none: drop them (-sn)",
           SetSubtitles),
    Valued("--encoder-preset", "NAME", kStreams, kEncodedOutput, "the encoder's preset (-preset slow)",
           SetEncoderPreset),
    Valued("--bitrate", "RATE", kStreams, kEncodedOutput, "average bit rate instead of a quality (-b:v 8M, 2500k)",
           SetBitRate),
    Valued("--pix-fmt", "NAME", kStreams, kEncodedOutput, "pixel format of OUTPUT (-pix_fmt yuv422p10le)",
           SetPixelFormat),
    Valued("--encoder-opt", "KEY=VALUE", kStreams, kEncodedOutput,
           "an encoder option (-g 50, -tune grain); repeatable; unknown keys and values are refused",
           AddKeyValue<&CliOptions::encoder_options>),
    Flag("--keep-format", kStreams, kEncodedOutput,
         "H.264/H.265 keep the source's depth and chroma (10-bit, 4:2:2) instead of the 8-bit 4:2:0 that players "
         "decode; odd sizes are coded as 4:4:4, with a note",
         SetFlag<&CliOptions::keep_format>),

    // Contact sheets.
    Valued("--sweep", "KEY=V1,V2,...", kContactSheets, kFfmpeg,
           "write a contact sheet to OUTPUT (a picture): a crop of the first frame filtered once per value (repeat "
           "for more keys)",
           AddSweep),
    Valued("--crop", "WxH+X+Y", kContactSheets, kContactSheet,
           "the crop of a contact sheet (default: the most detailed)", SetCrop),

    // How the run goes, and what it tells.
    Valued("--threads", "N", kRunning, kEveryRun,
           "worker threads of the filter, and the most each conversion and the encoder run on (default: one per "
           "core, fewer for frames under 720p: about one per 32768 pixels; the encoder then chooses its own)",
           SetWholeNumberIn<&CliOptions::threads, 1, 256>),
    Valued("--frame-threads", "N|auto", kRunning, kFfmpeg,
           "pictures filtered at once, each by an instance of the plug-in of its own sharing the --threads (default "
           "1; auto: two where the first pictures show the filter as the slowest stage and threads idle, else one)",
           SetFrameThreads),
    Flag("--stats", kRunning, kFfmpeg, "at the end, print each stage's busy time per frame",
         SetFlag<&CliOptions::stats>),
    Flag("--quiet", kRunning, kEveryRun, "no progress line (it only appears on a terminal anyway)",
         SetFlag<&CliOptions::quiet>),
    Valued("--loglevel", "LEVEL", kRunning, kFfmpeg,
           "pass FFmpeg's own messages of LEVEL and worse to standard error: quiet, error, warning, info, verbose or "
           "debug (default: the warnings of demuxers and decoders; errors are in ours)",
           SetLogLevel),

    // About ycfilter itself.
    OptionRow{"--help", "-h", nullptr, kInformation, kEveryRun, "print this help", SetFlag<&CliOptions::help>},
    Flag("--version", kInformation, kEveryRun,
         "print the versions of ycfilter, its plug-ins and the FFmpeg libraries it runs with (if any)",
         SetFlag<&CliOptions::version>),
};

}  // namespace

// A view of the static array, valid for the whole run.
std::span<const OptionRow> OptionRows() { return kRows; }

// A linear search over every row by exact spelling; only the --help row has an alias ("-h"), and
// an abbreviation such as "--thread" finds nothing.
const OptionRow* FindOption(std::string_view name) {
    for (const OptionRow& row : kRows)
        if (name == row.name || (row.alias != nullptr && name == row.alias)) return &row;
    return nullptr;
}

// Every enumerator has a case; the empty string is reached only for a value outside the enum.
const char* GroupHeading(OptionGroup group) {
    switch (group) {
        case kControls: return "The filter's controls";
        case kFrames: return "Frames in and out";
        case kStreams: return "Streams and encoder settings (ffmpeg's own option in brackets)";
        case kContactSheets: return "Contact sheets";
        case kRunning: return "Running";
        case kInformation: return "Information";
    }
    return "";
}

}  // namespace yc
