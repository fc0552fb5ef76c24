/*
 * Turns ycfilter's argument list into CliOptions. ParseCommandLine splits the arguments into
 * operands and options. It finds each option's row in the option table, takes the value either
 * after "=" or from the next argument, and hands it to the row's store. It also records every
 * option given. Because raw versus media for each endpoint depends on the paths as well as on
 * --size and --format, the checks across options wait until every argument is read and the
 * operands are known. Errors in reading the command line throw UsageError; a value or option that
 * the run refuses throws std::runtime_error.
 */
#include "tools/cli_options.h"

#include <charconv>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tools/endpoint_kinds.h"
#include "tools/frame_limits.h"
#include "tools/option_table.h"

namespace yc {

// from_chars accepts a leading '-' but not '+' or spaces. The end check refuses trailing text, so
// "12x" and "1e3" fail. A value outside int32_t range fails with result_out_of_range.
int32_t ParseInteger(const std::string& text, const std::string& what) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw std::runtime_error(what + " '" + text + "' is not a whole number");
    return value;
}

namespace {

#if defined(YC_WITH_MEDIA)
constexpr bool kWithFfmpeg = true;
#else
constexpr bool kWithFfmpeg = false;
#endif

// Refuses the first option, in the order given, whose needs this build or
// this run does not meet, naming the option and what it needs.
void RefuseOptionsThatDoNotApply(const std::vector<const OptionRow*>& given, const CliOptions& options) {
    // Options that need FFmpeg are checked first, so a build without it names the option before it
    // complains about the file format.
    if (!kWithFfmpeg) {
        for (const OptionRow* row : given)
            if (row->needs & kFfmpeg)
                throw std::runtime_error(std::string(row->name) +
                                         " needs ycfilter built with FFmpeg: this one filters raw frames only");
    }
    // Whether INPUT or OUTPUT is raw depends on --size (a nonzero width) and --format as well as
    // on the path.
    const bool raw_input = IsRawInput(options.input, options.width != 0);
    const bool raw_output = IsRawOutput(options.output, !options.format.empty());
    if (!kWithFfmpeg)
        for (const auto& [path, raw] : {std::pair{&options.input, raw_input}, std::pair{&options.output, raw_output}})
            if (!raw)
                throw std::runtime_error("cannot tell the format of " + *path + ": raw frames end in .yc (or use -)");
    const bool contact_sheet = !options.sweeps.empty();
    // The first row that offends, in the order given, decides the message. Within one row the
    // checks run in the order below.
    for (const OptionRow* row : given) {
        const std::string name = row->name;
        // The kFfmpeg bit was dealt with above, and in a media build it does not restrict the run.
        const uint8_t needs = row->needs & ~kFfmpeg;
        if ((needs & kEncodedOutput) && raw_output)
            throw std::runtime_error(name + " needs a picture or video as OUTPUT");
        if ((needs & kMediaInput) && raw_input)
            throw std::runtime_error(name + " is for pictures and video: raw frames hold one stream");
        if ((needs & kRawInput) && !raw_input)
            throw std::runtime_error(name + " is for raw .yc input: " + options.input +
                                     " is a picture or video, read with FFmpeg");
        if ((needs & kContactSheet) && !contact_sheet)
            throw std::runtime_error(name + " is for contact sheets: give --sweep KEY=V1,V2,... too");
        if ((needs & kFilterRun) && contact_sheet)
            throw std::runtime_error(name + " and --sweep cannot be combined: --sweep writes a contact sheet");
    }
}

// Pictures are chosen either by number or by time, not both at once.
void RefuseFramesWithTimes(const std::vector<const OptionRow*>& given) {
    // Both options are found by scanning every option given. When both kinds are present, the
    // message names the last --start or --duration given.
    const OptionRow* frames = nullptr;
    const OptionRow* time = nullptr;
    for (const OptionRow* row : given) {
        const std::string_view name = row->name;
        if (name == "--frames") frames = row;
        if (name == "--start" || name == "--duration") time = row;
    }
    if (frames && time)
        throw std::runtime_error(std::string(time->name) +
                                 " and --frames cannot be combined: choose the pictures by time or by number");
}

}  // namespace

// Example: "1:02:03.5" splits at the dot into "1:02:03" and "5". The fields 1, 2 and 3 give
// (1*60+2)*60+3 = 3723 seconds. The fraction is padded to "500000", so the result is 3'723'500'000
// microseconds. The text "5." (empty fraction) is refused here, ".5" fails on an empty field, and
// "1.2.3" fails the digit check on the fraction.
int64_t ParseTime(const std::string& text, const std::string& what) {
    auto refuse = [&]() -> int64_t {
        throw std::runtime_error(what + " '" + text + "' is not a time: seconds (12, 1.5) or [HH:]MM:SS[.frac]");
    };
    // Up to three whole fields separated by colons, the last one with an
    // optional fraction of up to six digits (microseconds).
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    if (dot != std::string::npos && (fraction.empty() || fraction.size() > 6)) refuse();
    std::vector<int64_t> fields;
    for (size_t start = 0;;) {
        const size_t colon = whole.find(':', start);
        const std::string field = whole.substr(start, colon - start);
        int64_t value = 0;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        // from_chars accepts a minus sign, so it is refused explicitly. An empty field from "1::2"
        // is refused too.
        if (field.empty() || field[0] == '-' || error != std::errc() || end != field.data() + field.size()) refuse();
        fields.push_back(value);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (fields.size() > 3) refuse();
    // Minutes and seconds after a colon stay below 60, as in 1:02:03; plain
    // seconds may be any number.
    for (size_t i = 1; i < fields.size(); ++i)
        if (fields[i] >= 60) refuse();
    int64_t seconds = 0;
    for (const int64_t field : fields) {
        // This keeps seconds*60+field at or below INT64_MAX/1'000'000, so the final multiplication
        // by a million cannot overflow. A single huge field also fails, because the right side
        // turns negative.
        if (seconds > (INT64_MAX / 1'000'000 - field) / 60) refuse();
        seconds = seconds * 60 + field;
    }
    int64_t micro = 0;
    if (!fraction.empty()) {
        for (const char digit : fraction)
            if (digit < '0' || digit > '9') refuse();
        fraction.resize(6, '0');
        // Padding to six digits makes "05" read as 50000 microseconds. Leading zeros are harmless
        // to stoll.
        micro = std::stoll(fraction);
    }
    // A hundred years is more than any recording; the bound keeps every sum
    // of times in microseconds far from overflowing.
    if (seconds > int64_t{100} * 366 * 24 * 3600)
        throw std::runtime_error(what + " '" + text + "' is too long: at most a hundred years");
    return seconds * 1'000'000 + micro;
}

// Example: "2.5M" reads 2.5 with suffix "M", which gives 2'500'000. Any suffix other than k, K, M
// or G sets scale to 0, and the check below refuses it.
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
    // The negated comparison also catches NaN. A value like "inf" fails the upper bound, and
    // negative numbers fail the lower one. Exactly 1000 and 1e11 are allowed.
    if (text.empty() || error != std::errc() || scale == 0.0 || !(bits >= 1000.0) || bits > 1e11)
        throw std::runtime_error("--bitrate '" + text +
                                 "' is not a bit rate from 1k to 100G (bits per second, e.g. 8M, 2500k, 800000)");
    // Rounds to the nearest bit, so "1.0005k" (1000.5) gives 1001.
    return static_cast<int64_t>(bits + 0.5);
}

CliOptions ParseCommandLine(const std::vector<std::string>& args) {
    CliOptions options;
    std::vector<std::string> operands;
    std::vector<const OptionRow*> given;
    bool options_ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // - alone is the standard stream; after -- everything is an operand.
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        // Only long options split at "="; a short option is looked up whole.
        const size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
        const std::string name = arg.substr(0, equals);
        const OptionRow* row = FindOption(name);
        if (row == nullptr) throw UsageError("unknown option " + name);
        std::string value;
        if (row->argument == nullptr) {
            if (equals != std::string::npos) throw UsageError(name + " takes no value: " + arg);
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is used even if it looks like an option, so "--crf -5" works.
            value = args[++i];  // taken whole, even when it starts with -
        } else {
            throw UsageError(name + " needs a value: " + row->name + " " + row->argument);
        }
        row->store(value, row->name, options);
        given.push_back(row);
    }
    // --help and --version skip every operand and cross-option check. Options after them are still
    // read, though, so an unknown one still throws.
    if (options.help || options.version) return options;
    if (operands.empty()) throw UsageError("no FILTER given");
    options.filter = operands[0];
    if (options.filter.empty())
        throw std::runtime_error("FILTER is empty: give velmar, tessolve, drovane or a plug-in path");
    if (options.list) {
        if (operands.size() > 1) throw UsageError("--list takes no INPUT or OUTPUT");
        return options;
    }
    // operands[3] is the first extra operand.
    if (operands.size() != 3)
        throw UsageError(operands.size() < 3 ? "INPUT and OUTPUT are required" : "unexpected argument " + operands[3]);
    options.input = operands[1];
    options.output = operands[2];
    // These run only now, because they need INPUT, OUTPUT and every option stored.
    RefuseOptionsThatDoNotApply(given, options);
    RefuseFramesWithTimes(given);
    // Raw input without --size is refused; the width is left at 0 when --size is not given.
    if (options.width == 0 && IsRawInput(options.input, false))
        throw std::runtime_error("--size WxH is required for raw frames");
    if (options.pitch && *options.pitch < options.width)
        throw std::runtime_error("--pitch " + std::to_string(*options.pitch) + " is smaller than the width " +
                                 std::to_string(options.width));
    // Both bounds on the pitch are checked before CheckPitchedImage is called with the height.
    if (options.pitch && *options.pitch > 2 * kMaxFrameSide)
        throw std::runtime_error("--pitch " + std::to_string(*options.pitch) + " is too large: at most " +
                                 std::to_string(2 * kMaxFrameSide));
    if (options.pitch) CheckPitchedImage(*options.pitch, options.height);
    return options;
}

}  // namespace yc
