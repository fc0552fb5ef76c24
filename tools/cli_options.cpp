#include "tools/cli_options.h"

#include <charconv>
#include <stdexcept>
#include <utility>

#include "tools/endpoint_kinds.h"
#include "tools/frame_limits.h"

namespace yc {

#if defined(YC_WITH_MEDIA)
const char kUsage[] =
    "usage: ycfilter FILTER [OPTION]... INPUT OUTPUT\n"
    "       ycfilter FILTER --list\n"
    "\n"
    "Runs a filter plug-in over a photo, a video or raw frames, as the editor would.\n"
    "\n"
    "  ycfilter velmar photo.png smooth.png            filter a picture\n"
    "  ycfilter tessolve holiday.mp4 clean.mkv         filter a video (sound is kept)\n"
    "  ycfilter velmar --set iterations=3 --compare photo.png check.png\n"
    "                                                  source and result side by side\n"
    "  ycfilter velmar --list                          the filter's controls\n"
    "  ffmpeg -i in.mov -f nut - | ycfilter tessolve - --format nut - |\n"
    "    ffmpeg -i - out.mp4                           between two ffmpeg commands\n"
    "\n"
    "  FILTER          velmar (Ostrel, edge-preserving smoother), tessolve (Quadrix,\n"
    "                  block-transform denoiser) or a path to a plug-in library\n"
    "  INPUT           a picture or video FFmpeg can read (PNG, JPEG, TIFF, Y4M, MP4,\n"
    "                  MKV, ...; - reads it from standard input), or raw frames\n"
    "                  (.yc, or - with --size)\n"
    "  OUTPUT          the kind follows the extension: .png (8-bit RGB, or 16-bit\n"
    "                  with --depth 16), .mkv (lossless FFV1), .mp4 (H.264, 8-bit\n"
    "                  4:2:0 that players decode, index in front), other FFmpeg\n"
    "                  formats with their default codec at a quality fit for the\n"
    "                  result, or raw frames (.yc, or - without --format). Sound\n"
    "                  and subtitles are copied; an existing OUTPUT is kept unless\n"
    "                  --overwrite is given.\n"
    "\n"
    "  --set KEY=VALUE set a control before the first frame; KEY is the control's\n"
    "                  label, its ASCII alias, or track:N / check:N (see --list)\n"
    "  --list          print the filter's controls: index, label, alias, default,\n"
    "                  range and, for velmar and tessolve, what each one does\n"
    "  --frames A:B    filter only frames A to B-1, counted from 0 (A: or :B for an\n"
    "                  open end); the output starts at time 0. A file is sought to\n"
    "                  the keyframe before A when its frame rate is constant\n"
    "                  (checked), exact to the frame; else decoded from the start\n"
    "  --format NAME   FFmpeg muxer for OUTPUT (see ffmpeg -muxers): needed for media\n"
    "                  on standard output (- --format nut, y4m, matroska, mpegts,\n"
    "                  rawvideo, mp4 as fragments, ...) and for unusual extensions\n"
    "  --loglevel L    pass FFmpeg's own messages of level L and worse to standard\n"
    "                  error: quiet, error, warning, info, verbose or debug (default:\n"
    "                  the warnings of demuxers and decoders; errors are in ours)\n"
    "  --version       print the versions of ycfilter, its plug-ins and FFmpeg\n"
    "  --compare       write the source on the left and the result on the right\n"
    "  --codec NAME    encoder for OUTPUT (e.g. libx264, ffv1, png; see ffmpeg -encoders)\n"
    "  --crf N         quality of lossy video: lower is better (default 18 for H.264)\n"
    "  --depth BITS    bits per sample of OUTPUT: 8 or 16 for PNG, 8/10/12/16 for\n"
    "                  video if the codec has it (default: as close to INPUT as the\n"
    "                  codec allows; PNG and H.264/H.265 in .mp4/.mov/.mkv: 8)\n"
    "\n"
    "Streams and encoder settings (ffmpeg's own option in brackets):\n"
    "  --video-stream N  filter the input's stream N (-map 0:N); other video streams\n"
    "                  are not written (a note says so)\n"
    "  --audio copy|none|CODEC  keep the sound as it is (default; -c:a copy), drop it\n"
    "                  (-an) or re-encode it (-c:a aac; also libopus, flac, mp3, ac3,\n"
    "                  pcm_s16le, ...), for a container that cannot hold it\n"
    "  --subtitles copy|none  keep (default) or drop (-sn) subtitles\n"
    "  --encoder-preset NAME  the encoder's preset (-preset slow)\n"
    "  --bitrate RATE  average bit rate instead of a quality (-b:v 8M, 2500k)\n"
    "  --pix-fmt NAME  pixel format of OUTPUT (-pix_fmt yuv422p10le)\n"
    "  --encoder-opt KEY=VALUE  an encoder option (-g 50, -tune grain); repeatable;\n"
    "                  unknown keys and values are refused\n"
    "  --keep-format   H.264/H.265 keep the source's depth and chroma (10-bit, 4:2:2)\n"
    "                  instead of the 8-bit 4:2:0 that players decode; odd sizes are\n"
    "                  coded as 4:4:4, with a note\n"
    "\n"
    "  --overwrite     replace OUTPUT if it exists (it must be a regular file)\n"
    "  --keep-partial  when INPUT ends inside a frame or is damaged, write the frames\n"
    "                  read before that to OUTPUT with a warning (exit status 0)\n"
    "  --preset NAME   set the controls to a measured preset before the --set\n"
    "                  options (see --list); auto picks one by the noise of frame 1\n"
    "  --sweep KEY=V1,V2,...\n"
    "                  write a contact sheet to OUTPUT (a picture): a crop of the\n"
    "                  first frame filtered once per value (repeat for more keys)\n"
    "  --crop WxH+X+Y  the crop of a contact sheet (default: the most detailed)\n"
    "  --stats         at the end, print each stage's busy time per frame\n"
    "  --quiet         no progress line (it only appears on a terminal anyway)\n"
    "  --threads N     worker threads of the filter (default: one per core, fewer for\n"
    "                  frames under 720p: about one per 32768 pixels)\n"
    "  --frame-threads N  pictures filtered at once, each by an instance of the\n"
    "                  plug-in of its own sharing the --threads (default 1; try 2\n"
    "                  where --stats shows the filter as the slowest stage)\n"
    "  --pitch P       row pitch of the host's images in pixels (default: the width\n"
    "                  rounded up to a multiple of 32)\n"
    "  --size WxH      frame size of raw input (.yc, or - as raw frames)\n"
    "\n"
    "Raw frames are little-endian int16 Y, Cb, Cr per pixel (Y 0..4096, Cb and Cr\n"
    "-2048..2048), rows packed, frames one after another.\n";
#else
const char kUsage[] =
    "usage: ycfilter FILTER [--set KEY=VALUE]... [--threads N] [--pitch P] --size WxH INPUT OUTPUT\n"
    "       ycfilter FILTER --list\n"
    "\n"
    "Runs a filter plug-in over raw PixelYC frames, as the editor would.\n"
    "\n"
    "  FILTER          velmar (Ostrel, edge-preserving smoother), tessolve (Quadrix,\n"
    "                  block-transform denoiser) or a path to a plug-in library\n"
    "  --set KEY=VALUE set a control before the first frame; KEY is the control's\n"
    "                  label, its ASCII alias, or track:N / check:N (see --list)\n"
    "  --threads N     worker threads (default: one per core, fewer for frames under\n"
    "                  720p: about one per 32768 pixels)\n"
    "  --pitch P       row pitch of the host's images in pixels (default: the width\n"
    "                  rounded up to a multiple of 32)\n"
    "  --size WxH      frame size in pixels\n"
    "  --list          print the filter's controls: index, label, alias, default,\n"
    "                  range and, for velmar and tessolve, what each one does\n"
    "  --version       print the versions of ycfilter and its plug-ins\n"
    "  --preset NAME   set the controls to a measured preset before the --set\n"
    "                  options (see --list); auto picks one by the noise of frame 1\n"
    "  --overwrite     replace OUTPUT if it exists (it must be a regular file)\n"
    "  --keep-partial  when INPUT ends inside a frame, write the complete frames\n"
    "                  before it to OUTPUT with a warning (exit status 0)\n"
    "  INPUT, OUTPUT   .yc files of raw frames (little-endian int16 Y, Cb, Cr per\n"
    "                  pixel, rows packed, frames one after another), or - for\n"
    "                  standard input / output\n";
#endif

int32_t ParseInteger(const std::string& text, const std::string& what) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw std::runtime_error(what + " '" + text + "' is not a whole number");
    return value;
}

namespace {

void ParseSize(const std::string& text, CliOptions& options) {
    const size_t x = text.find('x');
    if (x == std::string::npos) throw std::runtime_error("--size '" + text + "' is not WxH");
    options.width = ParseInteger(text.substr(0, x), "--size width");
    options.height = ParseInteger(text.substr(x + 1), "--size height");
    if (options.width < 1 || options.height < 1)
        throw std::runtime_error("--size " + text + " is empty: width and height must be at least 1");
    // Refused here, before anything of that size is allocated.
    CheckFrameSize(options.width, options.height, "--size");
}

bool IsLogLevelName(const std::string& name) {
    for (const char* level : {"quiet", "error", "warning", "info", "verbose", "debug"})
        if (name == level) return true;
    return false;
}

void ParseFrames(const std::string& text, CliOptions& options) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || text == ":")
        throw std::runtime_error("--frames '" + text + "' is not A:B (frames A to B-1, counted from 0)");
    const std::string first = text.substr(0, colon);
    const std::string end = text.substr(colon + 1);
    options.first_frame = first.empty() ? 0 : ParseInteger(first, "--frames start");
    if (!end.empty()) options.end_frame = ParseInteger(end, "--frames end");
    if (options.first_frame < 0 || (options.end_frame && *options.end_frame <= options.first_frame))
        throw std::runtime_error("--frames " + text + " selects no frames: A:B needs 0 <= A < B");
}

void ParseSweep(const std::string& text, CliOptions& options) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        throw std::runtime_error("--sweep '" + text + "' is not KEY=V1,V2,...");
    CliOptions::Sweep sweep{text.substr(0, equals), {}};
    for (size_t start = equals + 1;;) {
        const size_t comma = text.find(',', start);
        sweep.values.push_back(ParseInteger(text.substr(start, comma - start), "--sweep value for " + sweep.key));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    for (const CliOptions::Sweep& other : options.sweeps)
        if (other.key == sweep.key) throw std::runtime_error("--sweep " + sweep.key + " is given twice");
    options.sweeps.push_back(std::move(sweep));
}

void ParseCrop(const std::string& text, CliOptions& options) {
    const size_t x = text.find('x');
    const size_t plus = text.find('+');
    const size_t plus2 = plus == std::string::npos ? plus : text.find('+', plus + 1);
    if (x == std::string::npos || plus2 == std::string::npos || !(x < plus))
        throw std::runtime_error("--crop '" + text + "' is not WxH+X+Y");
    CliOptions::Crop crop;
    crop.width = ParseInteger(text.substr(0, x), "--crop width");
    crop.height = ParseInteger(text.substr(x + 1, plus - x - 1), "--crop height");
    crop.x = ParseInteger(text.substr(plus + 1, plus2 - plus - 1), "--crop x");
    crop.y = ParseInteger(text.substr(plus2 + 1), "--crop y");
    if (crop.width < 1 || crop.height < 1 || crop.x < 0 || crop.y < 0)
        throw std::runtime_error("--crop " + text + " needs a size of at least 1x1 at X, Y >= 0");
    options.crop = crop;
}

// The options that choose the output's streams and the encoder's settings.
// Returns false for any other argument.
template <typename Value>
bool ParseOutputOption(const std::string& arg, const Value& value, CliOptions& options) {
    if (arg == "--video-stream") {
        options.video_stream = ParseInteger(value(), "--video-stream");
        if (*options.video_stream < 0)
            throw std::runtime_error("--video-stream " + std::to_string(*options.video_stream) +
                                     " is not a stream index (0, 1, ... as ffprobe numbers them)");
    } else if (arg == "--audio") {
        options.audio = value();
        if (options.audio.empty()) throw std::runtime_error("--audio needs copy, none or an encoder such as aac");
    } else if (arg == "--subtitles") {
        options.subtitles = value();
        if (options.subtitles != "copy" && options.subtitles != "none")
            throw std::runtime_error("--subtitles '" + options.subtitles + "' is not copy or none");
    } else if (arg == "--encoder-preset") {
        options.encoder_preset = value();
        if (options.encoder_preset.empty()) throw std::runtime_error("--encoder-preset needs a name, e.g. slow");
    } else if (arg == "--bitrate") {
        options.bit_rate = ParseBitRate(value());
    } else if (arg == "--pix-fmt") {
        options.pix_fmt = value();
        if (options.pix_fmt.empty()) throw std::runtime_error("--pix-fmt needs a name, e.g. yuv420p");
    } else if (arg == "--encoder-opt") {
        const std::string& setting = value();
        const size_t equals = setting.find('=');
        if (equals == std::string::npos || equals == 0)
            throw std::runtime_error("--encoder-opt '" + setting + "' is not KEY=VALUE");
        options.encoder_options.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
    } else if (arg == "--keep-format") {
        options.keep_format = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

int64_t ParseBitRate(const std::string& text) {
    double number = 0.0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, number);
    double scale = 1.0;
    const std::string suffix(rest, end);
    if (suffix == "k" || suffix == "K")
        scale = 1e3;
    else if (suffix == "M")
        scale = 1e6;
    else if (suffix == "G")
        scale = 1e9;
    else if (!suffix.empty())
        scale = 0.0;
    const double bits = number * scale;
    if (text.empty() || error != std::errc() || scale == 0.0 || !(bits >= 1000.0) || bits > 1e11)
        throw std::runtime_error("--bitrate '" + text +
                                 "' is not a bit rate from 1k to 100G (bits per second, e.g. 8M, 2500k, 800000)");
    return static_cast<int64_t>(bits + 0.5);
}

CliOptions ParseCommandLine(const std::vector<std::string>& args) {
    CliOptions options;
    std::vector<std::string> positional;
    std::string pipeline_only;  // the first option that needs the frame pipeline (FFmpeg builds)
    std::string encoded_only;   // the first option that only encoded output takes
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::runtime_error(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--format") {
            options.format = value();
            if (options.format.empty()) throw std::runtime_error("--format needs a name (ffmpeg -muxers lists them)");
            encoded_only = encoded_only.empty() ? arg : encoded_only;
        } else if (arg == "--loglevel") {
            options.loglevel = value();
            if (!IsLogLevelName(options.loglevel))
                throw std::runtime_error("--loglevel '" + options.loglevel +
                                         "' is not quiet, error, warning, info, verbose or debug");
            pipeline_only = pipeline_only.empty() ? arg : pipeline_only;
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--set") {
            const std::string& setting = value();
            const size_t equals = setting.find('=');
            if (equals == std::string::npos || equals == 0)
                throw std::runtime_error("--set '" + setting + "' is not KEY=VALUE");
            options.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        } else if (arg == "--preset") {
            options.preset = value();
            if (options.preset.empty()) throw std::runtime_error("--preset needs a name (see --list)");
        } else if (arg == "--sweep") {
            ParseSweep(value(), options);
            pipeline_only = pipeline_only.empty() ? arg : pipeline_only;
        } else if (arg == "--crop") {
            ParseCrop(value(), options);
            pipeline_only = pipeline_only.empty() ? arg : pipeline_only;
        } else if (arg == "--threads") {
            options.threads = ParseInteger(value(), "--threads");
            if (options.threads < 1 || options.threads > 256)
                throw std::runtime_error("--threads " + std::to_string(options.threads) + " is outside 1..256");
        } else if (arg == "--frame-threads") {
            options.frame_threads = ParseInteger(value(), "--frame-threads");
            if (options.frame_threads < 1 || options.frame_threads > 16)
                throw std::runtime_error("--frame-threads " + std::to_string(options.frame_threads) +
                                         " is outside 1..16");
            pipeline_only = pipeline_only.empty() ? arg : pipeline_only;
        } else if (arg == "--pitch") {
            options.pitch = ParseInteger(value(), "--pitch");
        } else if (arg == "--size") {
            ParseSize(value(), options);
        } else if (arg == "--frames") {
            ParseFrames(value(), options);
            pipeline_only = pipeline_only.empty() ? arg : pipeline_only;
        } else if (arg == "--codec") {
            options.codec = value();
            encoded_only = encoded_only.empty() ? arg : encoded_only;
        } else if (arg == "--crf") {
            options.crf = ParseInteger(value(), "--crf");
            if (*options.crf < 0 || *options.crf > 63)
                throw std::runtime_error("--crf " + std::to_string(*options.crf) + " is outside 0..63");
            encoded_only = encoded_only.empty() ? arg : encoded_only;
        } else if (arg == "--depth") {
            options.depth = ParseInteger(value(), "--depth");
            if (*options.depth != 8 && *options.depth != 10 && *options.depth != 12 && *options.depth != 16)
                throw std::runtime_error("--depth " + std::to_string(*options.depth) + " is not 8, 10, 12 or 16");
            encoded_only = encoded_only.empty() ? arg : encoded_only;
        } else if (ParseOutputOption(arg, value, options)) {
            encoded_only = encoded_only.empty() ? arg : encoded_only;
        } else if (arg == "--compare") {
            options.compare = true;
            pipeline_only = pipeline_only.empty() ? arg : pipeline_only;
        } else if (arg == "--overwrite") {
            options.overwrite = true;
        } else if (arg == "--keep-partial") {
            options.keep_partial = true;
        } else if (arg == "--stats") {
            options.stats = true;
            pipeline_only = pipeline_only.empty() ? arg : pipeline_only;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            throw std::runtime_error("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (options.help || options.version) return options;
    if (positional.empty()) throw std::runtime_error("no FILTER given");
    options.filter = positional[0];
    if (options.filter.empty()) throw std::runtime_error("FILTER is empty: give velmar, tessolve or a plug-in path");
    if (options.list) {
        if (positional.size() > 1) throw std::runtime_error("--list takes no INPUT or OUTPUT");
        return options;
    }
    if (positional.size() != 3)
        throw std::runtime_error(positional.size() < 3 ? "INPUT and OUTPUT are required"
                                                       : "unexpected argument " + positional[3]);
    options.input = positional[1];
    options.output = positional[2];
    const bool raw_input = IsRawInput(options.input, options.width != 0);
    const bool raw_output = IsRawOutput(options.output, !options.format.empty());
#if defined(YC_WITH_MEDIA)
    (void)pipeline_only;  // raw frames, pictures and video all take the frame pipeline
    if (raw_output && !encoded_only.empty())
        throw std::runtime_error(encoded_only + " needs a picture or video as OUTPUT");
    if (raw_input && options.video_stream)
        throw std::runtime_error("--video-stream is for pictures and video: raw frames hold one stream");
    if (!raw_input && options.width != 0)
        throw std::runtime_error("--size is for raw .yc input: the size of " + options.input + " is read from it");
#else
    for (const std::string* option : {&pipeline_only, &encoded_only})
        if (!option->empty())
            throw std::runtime_error(*option + " needs ycfilter built with FFmpeg: this one filters raw frames only");
    for (const auto& [path, raw] : {std::pair{&options.input, raw_input}, std::pair{&options.output, raw_output}})
        if (!raw) throw std::runtime_error("cannot tell the format of " + *path + ": raw frames end in .yc (or use -)");
#endif
    if (options.crop && options.sweeps.empty())
        throw std::runtime_error("--crop is for contact sheets: give --sweep KEY=V1,V2,... too");
    if (!options.sweeps.empty() && options.compare)
        throw std::runtime_error("--compare and --sweep cannot be combined: a contact sheet shows the source crop");
    if (raw_input && options.width == 0) throw std::runtime_error("--size WxH is required for raw frames");
    if (options.pitch && *options.pitch < options.width)
        throw std::runtime_error("--pitch " + std::to_string(*options.pitch) + " is smaller than the width " +
                                 std::to_string(options.width));
    if (options.pitch && *options.pitch > 2 * kMaxFrameSide)
        throw std::runtime_error("--pitch " + std::to_string(*options.pitch) + " is too large: at most " +
                                 std::to_string(2 * kMaxFrameSide));
    if (options.pitch) CheckPitchedImage(*options.pitch, options.height);
    return options;
}

}  // namespace yc
