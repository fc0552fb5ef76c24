// ycfilter's command line.
#pragma once

#include <cstdint>
#include <optional>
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
    int frame_threads = 0;         // --frame-threads: pictures filtered at once; 0: as many as pay
    std::optional<int32_t> pitch;  // default: width rounded up to 32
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
    bool compare = false;       // --compare: source and result side by side
    bool overwrite = false;     // --overwrite: replace an existing OUTPUT
    bool keep_partial = false;  // --keep-partial: publish the frames read before damaged input
    bool stats = false;         // --stats: busy time of each pipeline stage
    bool quiet = false;         // --quiet: no progress line

    // Pipes and messages (builds with media support, apart from --version).
    bool version = false;  // --version: versions of ycfilter, its plug-ins and FFmpeg
    std::string format;    // --format: FFmpeg muxer for OUTPUT (needed for media on standard output)
    std::string loglevel;  // --loglevel: how much of FFmpeg's own log reaches standard error ("": default)
    // Filter presets and contact sheets (tools/filter_presets.h, tools/media/contact_sheet_job.h).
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
};

// True when INPUT (resp. OUTPUT) means raw PixelYC frames: a .yc file, or -
// with --size (input) or without --format (output). Without media support
// - always means raw frames.
bool IsRawInput(const CliOptions& options);
bool IsRawOutput(const CliOptions& options);

// Throws std::runtime_error with a message naming the offending argument.
CliOptions ParseCommandLine(const std::vector<std::string>& args);

// Parses a whole decimal integer; throws std::runtime_error naming `what`.
int32_t ParseInteger(const std::string& text, const std::string& what);

extern const char kUsage[];

}  // namespace yc
