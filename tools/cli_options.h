// ycfilter's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace yc {

struct CliOptions {
    bool help = false;
    bool list = false;
    std::string filter;
    std::vector<std::pair<std::string, std::string>> settings;  // KEY, VALUE in order given
    int threads = 0;                                            // 0: one per core
    int frame_threads = 1;                                      // --frame-threads: pictures filtered at once; 0: auto
    std::optional<int32_t> pitch;                               // default: width rounded up to 32
    int32_t width = 0;
    int32_t height = 0;
    std::string input;
    std::string output;

    // Pictures and video (builds with media support).
    std::string codec;         // --codec: encoder name, empty for the default
    std::optional<int> crf;    // --crf
    std::optional<int> depth;  // --depth: bits per sample of the output
    int64_t first_frame = 0;   // --frames A:B selects A <= frame < B
    std::optional<int64_t> end_frame;
    std::optional<int64_t> start_time;  // --start TIME, in microseconds from the input's start
    std::optional<int64_t> duration;    // --duration TIME, in microseconds
    bool compare = false;               // --compare: source and result side by side
    bool drop_alpha = false;            // --alpha drop: the source's transparency is not written
    bool no_autorotate = false;         // --no-autorotate: pictures written as stored, whatever the display matrix says
    bool overwrite = false;             // --overwrite: replace an existing OUTPUT
    bool keep_partial = false;          // --keep-partial: publish the frames read before damaged input
    bool stats = false;                 // --stats: busy time of each pipeline stage
    bool quiet = false;                 // --quiet: no progress line

    // Pipes and messages (builds with media support, apart from --version).
    bool version = false;  // --version: versions of ycfilter, its plug-ins and FFmpeg
    std::string format;    // --format: FFmpeg muxer for OUTPUT (needed for media on standard output)
    std::string loglevel;  // --loglevel: how much of FFmpeg's own log reaches standard error ("": default)
    // Filter presets and contact sheets (tools/filter_presets.h, tools/media/jobs/contact_sheet_job.h).
    std::string preset;  // --preset NAME or auto; empty: none
    struct Sweep {
        std::string key;
        std::vector<int32_t> values;
    };
    std::vector<Sweep> sweeps;  // --sweep KEY=V1,V2,...
    struct Crop {
        int32_t width = 0, height = 0, x = 0, y = 0;
    };
    std::optional<Crop> crop;  // --crop WxH+X+Y of a contact sheet
    // Which streams are written, and the encoder's settings.
    std::optional<int> video_stream;                                   // --video-stream N: the input's stream index
    std::string audio;                                                 // --audio copy|none|CODEC; empty: copy what fits
    std::string subtitles;                                             // --subtitles copy|none; empty: copy what fits
    std::string encoder_preset;                                        // --encoder-preset NAME
    std::optional<int64_t> bit_rate;                                   // --bitrate RATE, bits per second
    std::string pix_fmt;                                               // --pix-fmt NAME
    std::vector<std::pair<std::string, std::string>> encoder_options;  // --encoder-opt KEY=VALUE
    bool keep_format = false;                                          // --keep-format: the source's depth and chroma
    bool lossless = false;                                             // --lossless: FFV1 or a lossless --codec
};

// A command line ycfilter cannot read: an unknown option, a missing value,
// a value given to a flag, missing or extra operands. Values an option does
// not take, and options that do not apply to the run, are plain
// std::runtime_errors.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the options and operands by the rows of tools/option_table.h, in
// GNU's conventions: --opt VALUE or --opt=VALUE, -- ends the options. Throws
// UsageError or std::runtime_error with a message naming the offending
// argument.
CliOptions ParseCommandLine(const std::vector<std::string>& args);

// Parses a whole decimal integer; throws std::runtime_error naming `what`.
int32_t ParseInteger(const std::string& text, const std::string& what);

// Parses a time as FFmpeg's -ss and -t take it: seconds with an optional
// fraction (12, 1.5) or [HH:]MM:SS[.frac] (1:02:03.5), into microseconds.
// Throws std::runtime_error naming `what`; negative times are refused.
int64_t ParseTime(const std::string& text, const std::string& what);

// Parses a bit rate as FFmpeg writes it: 8M, 2500k, 2.5M or 800000 (bits
// per second); throws std::runtime_error naming --bitrate.
int64_t ParseBitRate(const std::string& text);

}  // namespace yc
