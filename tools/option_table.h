// ycfilter's options as one table, one row per option. The parser, --help,
// the refusal of options that do not apply to a run and README.md's option
// table are all made from these rows, so a new option is one row (and its
// field in CliOptions).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tools/cli_options.h"

namespace yc {

// The headings --help and the README group the options under, in the order
// they are shown.
enum class OptionGroup : uint8_t { kControls, kFrames, kStreams, kContactSheets, kRunning, kInformation };
inline constexpr OptionGroup kOptionGroups[] = {OptionGroup::kControls, OptionGroup::kFrames,
                                                OptionGroup::kStreams,  OptionGroup::kContactSheets,
                                                OptionGroup::kRunning,  OptionGroup::kInformation};

// What an option applies to. A run that lacks one of its needs refuses the
// option, naming it, instead of ignoring it. Each need has a bit of its own;
// those only a build with FFmpeg can meet carry the FFmpeg bit too, so that
// a build without it refuses them for that reason first.
enum OptionNeeds : uint8_t {
    kEveryRun = 0,
    kFfmpeg = 1 << 0,                   // a build with FFmpeg (the 32-bit Windows one filters raw frames only)
    kEncodedOutput = kFfmpeg | 1 << 1,  // a picture or video as OUTPUT, not raw frames
    kMediaInput = kFfmpeg | 1 << 2,     // a picture or video as INPUT, not raw frames
    kRawInput = 1 << 3,                 // raw frames as INPUT
    kContactSheet = kFfmpeg | 1 << 4,   // a contact sheet (--sweep)
    kFilterRun = 1 << 5,                // a filter run, not a contact sheet
};

// Writes an option's value into the options; throws std::runtime_error
// naming the option (`name`) when the value is not one it takes. Flags are
// given an empty value.
using StoreOption = void (*)(const std::string& value, std::string_view name, CliOptions& options);

struct OptionRow {
    const char* name;      // "--threads"
    const char* alias;     // a short spelling ("-h"), or nullptr
    const char* argument;  // what the value is called in the help ("N"); nullptr for a flag
    OptionGroup group;
    uint8_t needs;     // OptionNeeds
    const char* help;  // one sentence; --help wraps it
    StoreOption store;
};

std::span<const OptionRow> OptionRows();

// The row named `name` (or, for a short spelling, `alias`); nullptr if none.
const OptionRow* FindOption(std::string_view name);

// The heading of a group in --help and the README.
const char* GroupHeading(OptionGroup group);

}  // namespace yc
