// A plug-in's controls as one table, one row per control, from which the
// descriptor's parallel arrays, the command line's names and the manual's
// tables are all derived. Track bars come first in the host's order, then
// check boxes; a row's index within its kind is the host's index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pluginkit {

enum class ControlKind { kTrack, kCheck };

struct Control {
    ControlKind kind;
    const char* label;      // as the host shows it (Shift_JIS)
    const char* alias;      // ASCII name for command lines and other hosts
    int32_t default_value;  // check boxes: 0 off, 1 on
    int32_t minimum;        // check boxes: 0
    int32_t maximum;        // check boxes: 1
    const char* meaning;    // one line, in English
};

constexpr Control Track(const char* label, const char* alias, int32_t default_value, int32_t minimum, int32_t maximum,
                        const char* meaning) {
    return Control{ControlKind::kTrack, label, alias, default_value, minimum, maximum, meaning};
}
constexpr Control Check(const char* label, const char* alias, int32_t default_value, const char* meaning) {
    return Control{ControlKind::kCheck, label, alias, default_value, 0, 1, meaning};
}

template <size_t N>
constexpr size_t CountOf(const std::array<Control, N>& controls, ControlKind kind) {
    size_t count = 0;
    for (const Control& control : controls) count += control.kind == kind ? 1 : 0;
    return count;
}

// The host's index of the control named `alias` among the controls of its
// kind; a name that is not in the table does not compile where a constant
// is required.
template <size_t N>
constexpr int32_t IndexOf(const std::array<Control, N>& controls, std::string_view alias) {
    int32_t index[2] = {0, 0};
    for (const Control& control : controls) {
        const int kind = static_cast<int>(control.kind);
        if (std::string_view(control.alias) == alias) return index[kind];
        ++index[kind];
    }
    return -1 / (alias.empty() ? 1 : 0);  // unknown alias: not a constant expression
}

// One field of every control of one kind, in the host's order: the
// descriptor's parallel arrays.
template <size_t kCount, size_t N, typename Field>
constexpr std::array<Field, kCount> Column(const std::array<Control, N>& controls, ControlKind kind,
                                           Field Control::*field) {
    std::array<Field, kCount> column{};
    size_t i = 0;
    for (const Control& control : controls)
        if (control.kind == kind) column[i++] = control.*field;
    return column;
}

}  // namespace pluginkit
