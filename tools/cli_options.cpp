#include "tools/cli_options.h"

#include <charconv>
#include <stdexcept>

namespace yc {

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
    "  --threads N     worker threads (default: one per core)\n"
    "  --pitch P       row pitch of the host's images in pixels (default: the width\n"
    "                  rounded up to a multiple of 32)\n"
    "  --size WxH      frame size in pixels\n"
    "  --list          print the filter's controls: index, label, alias, default, range\n"
    "  INPUT, OUTPUT   .yc files of raw frames (little-endian int16 Y, Cb, Cr per\n"
    "                  pixel, rows packed, frames one after another), or - for\n"
    "                  standard input / output\n";

int32_t ParseInteger(const std::string& text, const std::string& what) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw std::runtime_error(what + " '" + text + "' is not a whole number");
    return value;
}

namespace {

// Larger sides are refused before anything is allocated.
constexpr int32_t kMaxSide = 32768;

void ParseSize(const std::string& text, CliOptions& options) {
    const size_t x = text.find('x');
    if (x == std::string::npos) throw std::runtime_error("--size '" + text + "' is not WxH");
    options.width = ParseInteger(text.substr(0, x), "--size width");
    options.height = ParseInteger(text.substr(x + 1), "--size height");
    if (options.width < 1 || options.height < 1)
        throw std::runtime_error("--size " + text + " is empty: width and height must be at least 1");
    if (options.width > kMaxSide || options.height > kMaxSide)
        throw std::runtime_error("--size " + text + " is too large: width and height are at most " +
                                 std::to_string(kMaxSide));
}

bool HasYcExtension(const std::string& path) {
    return path == "-" || (path.size() > 3 && path.compare(path.size() - 3, 3, ".yc") == 0);
}

}  // namespace

CliOptions ParseCommandLine(const std::vector<std::string>& args) {
    CliOptions options;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::runtime_error(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--set") {
            const std::string& setting = value();
            const size_t equals = setting.find('=');
            if (equals == std::string::npos || equals == 0)
                throw std::runtime_error("--set '" + setting + "' is not KEY=VALUE");
            options.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        } else if (arg == "--threads") {
            options.threads = ParseInteger(value(), "--threads");
            if (options.threads < 1 || options.threads > 256)
                throw std::runtime_error("--threads " + std::to_string(options.threads) + " is outside 1..256");
        } else if (arg == "--pitch") {
            options.pitch = ParseInteger(value(), "--pitch");
        } else if (arg == "--size") {
            ParseSize(value(), options);
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            throw std::runtime_error("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (options.help) return options;
    if (positional.empty()) throw std::runtime_error("no FILTER given");
    options.filter = positional[0];
    if (options.list) {
        if (positional.size() > 1) throw std::runtime_error("--list takes no INPUT or OUTPUT");
        return options;
    }
    if (positional.size() != 3)
        throw std::runtime_error(positional.size() < 3 ? "INPUT and OUTPUT are required"
                                                       : "unexpected argument " + positional[3]);
    options.input = positional[1];
    options.output = positional[2];
    for (const std::string* path : {&options.input, &options.output})
        if (!HasYcExtension(*path))
            throw std::runtime_error("cannot tell the format of " + *path + ": raw frames end in .yc (or use -)");
    if (options.width == 0) throw std::runtime_error("--size WxH is required for raw frames");
    if (options.pitch && *options.pitch < options.width)
        throw std::runtime_error("--pitch " + std::to_string(*options.pitch) + " is smaller than the width " +
                                 std::to_string(options.width));
    if (options.pitch && *options.pitch > 2 * kMaxSide)
        throw std::runtime_error("--pitch " + std::to_string(*options.pitch) + " is too large");
    return options;
}

}  // namespace yc
