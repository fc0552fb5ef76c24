/*
 * FillReleaseDocument copies a template's body line by line and replaces three directive lines
 * with generated text: a section per built-in filter with its controls and an aligned preset
 * table, the deviations that automatic presets are tuned for, and a table of plug-in files. All
 * wording comes from the DocTemplate's Word, Block and LevelName lookups. Afterwards it throws if
 * doc.Unused() reports anything. Tables align by DisplayWidth, and WindowsText turns the '\n'
 * result into BOM-prefixed CR LF text.
 */
#include "tools/release_documents.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "host/shift_jis.h"
#include "tools/filter_presets.h"

namespace yc {

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Code point ranges that count as two columns; for example U+3042 lies in 0x3041..0x33FF and
// counts two, while ASCII counts one.
bool Wide(uint32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Pads by display columns, not bytes: a two-column character padded to width 5 gets 3 spaces.
// std::min keeps the subtraction from wrapping when the text is already wider; such text gets no
// padding.
std::string PadRight(const std::string& text, size_t width) {
    return text + std::string(width - std::min(width, DisplayWidth(text)), ' ');
}

std::string PadLeft(const std::string& text, size_t width) {
    return std::string(width - std::min(width, DisplayWidth(text)), ' ') + text;
}

bool IsTrack(const pluginkit::Control& control) { return control.kind == pluginkit::ControlKind::kTrack; }

// Track bars print the number; for check boxes any nonzero value reads as the template's "on"
// word.
std::string ValueText(const DocTemplate& doc, const pluginkit::Control& control, int32_t value) {
    if (IsTrack(control)) return std::to_string(value);
    return doc.Word(value != 0 ? "on" : "off");
}

// The preset's value for the control, or null when it leaves the control alone.
const int32_t* PresetValue(const FilterPreset& preset, const pluginkit::Control& control) {
    for (const PresetSetting& setting : preset.settings)
        if (setting.alias == control.alias) return &setting.value;
    return nullptr;
}

// True only if the preset sets every control to its default, so a single unset control makes it
// false. A filter with no controls makes this true for every preset.
bool SetsTheDefaults(const FilterPreset& preset, const BuiltInFilter& filter) {
    for (const pluginkit::Control& control : filter.controls) {
        const int32_t* value = PresetValue(preset, control);
        if (!value || *value != control.default_value) return false;
    }
    return true;
}

std::vector<const FilterPreset*> PresetsOf(const BuiltInFilter& filter) {
    std::vector<const FilterPreset*> presets;
    for (const FilterPreset& preset : AllPresets())
        if (preset.filter == filter.name) presets.push_back(&preset);
    return presets;
}

// A preset that sets a control its filter does not have would silently drop
// out of the table: refuse it.
void CheckPresetAliases(const BuiltInFilter& filter, const FilterPreset& preset) {
    for (const PresetSetting& setting : preset.settings) {
        const bool known = std::any_of(filter.controls.begin(), filter.controls.end(),
                                       [&](const pluginkit::Control& c) { return setting.alias == c.alias; });
        if (!known)
            throw std::runtime_error("preset " + std::string(preset.name) + " of " + std::string(filter.name) +
                                     " sets '" + std::string(setting.alias) + "', which is no control of it");
    }
}

// Splits on '\n'. Because the loop runs while at <= size, "a\nb" gives "a" and "b", "a\n" gives
// "a" and an empty line, and empty text gives one empty line.
void AppendLines(std::vector<std::string>& lines, std::string_view text) {
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
}

// Rows of cells as aligned columns: the first left-aligned, the middle ones
// right-aligned, the last unpadded.
std::vector<std::string> Columns(const std::vector<std::vector<std::string>>& rows) {
    // The column count comes from the first row, so rows must be non-empty and no row may be
    // longer than the first. Example: rows {"a","10","x"} and {"bbb","5","y"} give widths 3 and 2,
    // so the lines are "  a    10  x" and "  bbb   5  y".
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string line = "  ";
        for (size_t i = 0; i < row.size(); ++i) {
            if (i == 0)
                line += PadRight(row[i], widths[i]);
            else if (i + 1 < row.size())
                line += "  " + PadLeft(row[i], widths[i]);
            else
                line += "  " + row[i];
        }
        lines.push_back(line);
    }
    return lines;
}

// The header holds the preset word, each control label converted from Shift_JIS, and the level
// word. Each row holds the preset name, one value or "unset" per control, and a level cell.
// Aliases are checked before a row is built, so an unknown one throws instead of vanishing.
std::vector<std::string> PresetTable(const DocTemplate& doc, const BuiltInFilter& filter,
                                     const std::vector<const FilterPreset*>& presets) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header = {doc.Word("preset-column")};
    for (const pluginkit::Control& control : filter.controls) header.push_back(ShiftJisToUtf8(control.label));
    header.push_back(doc.Word("level-column"));
    rows.push_back(header);
    for (const FilterPreset* preset : presets) {
        CheckPresetAliases(filter, *preset);
        std::vector<std::string> row = {std::string(preset->name)};
        for (const pluginkit::Control& control : filter.controls) {
            const int32_t* value = PresetValue(*preset, control);
            row.push_back(value ? ValueText(doc, control, *value) : doc.Word("unset"));
        }
        const std::string sigma = SigmaText(preset->sigma);
        row.push_back(doc.Word("level-cell", {{"level", doc.LevelName(sigma)}, {"sigma", sigma}}));
        rows.push_back(row);
    }
    return Columns(rows);
}

// Layout: heading, blank, about block, blank, controls heading, blank; then for each control its
// line, its control block and a blank; then the presets heading and a blank.
void AppendFilter(std::vector<std::string>& lines, const DocTemplate& doc, const BuiltInFilter& filter) {
    lines.push_back(FilterHeading(doc, filter));
    lines.emplace_back();
    AppendLines(lines, doc.Block("about", filter.name));
    lines.emplace_back();
    lines.push_back(doc.Word("controls-heading"));
    lines.emplace_back();
    for (const pluginkit::Control& control : filter.controls) {
        const std::string label = ShiftJisToUtf8(control.label);
        const std::string default_text = ValueText(doc, control, control.default_value);
        lines.push_back(
            IsTrack(control)
                ? doc.Word("track", {{"label", label},
                                     {"alias", control.alias},
                                     {"min", std::to_string(control.minimum)},
                                     {"max", std::to_string(control.maximum)},
                                     {"default", default_text}})
                : doc.Word("check", {{"label", label}, {"alias", control.alias}, {"default", default_text}}));
        // Control blocks are looked up by the filter name and the alias joined with one space.
        AppendLines(lines, doc.Block("control", std::string(filter.name) + " " + control.alias));
        lines.emplace_back();
    }
    lines.push_back(doc.Word("presets-heading"));
    lines.emplace_back();
    const std::vector<const FilterPreset*> presets = PresetsOf(filter);
    if (presets.empty()) {
        lines.push_back(doc.Word("no-presets"));
        return;
    }
    for (const std::string& row : PresetTable(doc, filter, presets)) lines.push_back(row);
    for (const FilterPreset* preset : presets)
        if (SetsTheDefaults(*preset, filter)) {
            lines.emplace_back();
            lines.push_back(doc.Word("same-as-defaults", {{"preset", std::string(preset->name)}}));
        }
}

// Only automatic presets count. Duplicates are dropped by exact double equality and the rest
// sorted ascending, so sigmas 10, 2.5, 10 give 2.5 then 10, with blank lines only between levels.
void AppendLevels(std::vector<std::string>& lines, const DocTemplate& doc) {
    std::vector<double> sigmas;
    for (const FilterPreset& preset : AllPresets())
        if (preset.automatic && std::find(sigmas.begin(), sigmas.end(), preset.sigma) == sigmas.end())
            sigmas.push_back(preset.sigma);
    std::sort(sigmas.begin(), sigmas.end());
    for (size_t i = 0; i < sigmas.size(); ++i) {
        const std::string sigma = SigmaText(sigmas[i]);
        if (i > 0) lines.emplace_back();
        lines.push_back(doc.Word("level-heading", {{"level", doc.LevelName(sigma)}, {"sigma", sigma}}));
        AppendLines(lines, doc.Block("level", sigma));
    }
}

}  // namespace

std::string PluginFileName(const BuiltInFilter& filter) { return std::string(filter.name) + ".auf"; }

std::string FilterHeading(const DocTemplate& doc, const BuiltInFilter& filter) {
    return doc.Word("filter-heading", {{"listed", std::string(filter.listed_name)},
                                       {"name", std::string(filter.name)},
                                       {"file", PluginFileName(filter)}});
}

// %g drops trailing zeros (10.0 gives "10") and keeps at most six significant digits, so sigmas
// that differ only beyond that share one text.
std::string SigmaText(double sigma) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", sigma);
    return text;
}

// Directive lines must match whole lines exactly; any other line starting with @@ throws, naming
// the template, and all other lines are copied unchanged.
std::string FillReleaseDocument(const DocTemplate& doc) {
    std::vector<std::string> lines;
    for (const std::string& line : doc.body()) {
        if (line == "@@filters") {
            for (size_t i = 0; i < BuiltInFilters().size(); ++i) {
                // Two blank lines separate filter sections, with none before the first.
                if (i > 0) lines.insert(lines.end(), 2, std::string());
                AppendFilter(lines, doc, BuiltInFilters()[i]);
            }
        } else if (line == "@@levels") {
            AppendLevels(lines, doc);
        } else if (line == "@@plugin-files") {
            // Each row has two cells, so Columns pads the file name on the right and leaves the
            // listed-name word unpadded.
            std::vector<std::vector<std::string>> rows;
            for (const BuiltInFilter& filter : BuiltInFilters())
                rows.push_back(
                    {PluginFileName(filter), doc.Word("plugin-file", {{"listed", std::string(filter.listed_name)}})});
            for (const std::string& row : Columns(rows)) lines.push_back(row);
        } else if (line.starts_with("@@")) {
            throw std::runtime_error(doc.name() + ": there is nothing to insert for " + line +
                                     " (known: @@filters, @@levels, @@plugin-files)");
        } else {
            lines.push_back(line);
        }
    }
    // Checked once the whole body is filled; every leftover entry is reported together in one
    // comma-separated list.
    const std::vector<std::string> unused = doc.Unused();
    if (!unused.empty()) {
        std::string list;
        for (const std::string& item : unused) list += (list.empty() ? "" : ", ") + item;
        throw std::runtime_error(doc.name() + " defines what no filter, control, preset or part uses: " + list);
    }
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    return text;
}

// Gets each sequence's length from its lead byte: 0xxxxxxx one, 110xxxxx two, 1110xxxx three,
// 11110xxx four. It throws on any other lead, a truncated sequence, or a continuation byte not of
// the form 10xxxxxx. Example: E3 81 82 gives 0x03, then 0xC1, then 0x3042, which counts as two
// columns.
size_t DisplayWidth(std::string_view utf8) {
    size_t width = 0;
    for (size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const size_t length = byte < 0x80         ? 1
                              : (byte >> 5) == 6  ? 2
                              : (byte >> 4) == 14 ? 3
                              : (byte >> 3) == 30 ? 4
                                                  : 0;
        if (length == 0 || i + length > utf8.size()) throw std::runtime_error("text is not UTF-8");
        // 0x7F >> length keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next >> 6) != 2) throw std::runtime_error("text is not UTF-8");
            code = (code << 6) | (next & 0x3F);
        }
        width += Wide(code) ? 2 : 1;
        i += length;
    }
    return width;
}

// Writes each '\n' as CR LF and drops every incoming '\r', so "a\r\nb\n" becomes "a\r\nb\r\n"
// without doubled CRs.
std::string WindowsText(std::string_view utf8) {
    std::string text = "\xEF\xBB\xBF";
    for (char c : utf8) {
        if (c == '\n') text += '\r';
        if (c != '\r') text += c;
    }
    return text;
}

}  // namespace yc
