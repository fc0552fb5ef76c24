#include "tools/control_markdown.h"

#include <stdexcept>

#include "host/shift_jis.h"

namespace yc {

namespace {

std::string Cell(std::string_view text) {
    std::string cell;
    for (char c : text) {
        if (c == '|') cell += '\\';
        cell += c;
    }
    return cell;
}

// The start of the line after the one starting at `at`.
size_t NextLine(std::string_view document, size_t at) {
    const size_t end = document.find('\n', at);
    return end == std::string_view::npos ? document.size() : end + 1;
}

}  // namespace

std::string MarkdownControlTable(std::span<const pluginkit::Control> controls) {
    std::string table = "| index | label | alias | default | range | meaning |\n|---|---|---|---|---|---|\n";
    int index[2] = {0, 0};
    for (const pluginkit::Control& row : controls) {
        const bool track = row.kind == pluginkit::ControlKind::kTrack;
        const std::string value = track ? std::to_string(row.default_value) : row.default_value ? "on" : "off";
        const std::string range =
            track ? std::to_string(row.minimum) + ".." + std::to_string(row.maximum) : std::string("0/1");
        table += "| " + std::string(track ? "track:" : "check:") + std::to_string(index[track ? 0 : 1]++) + " | " +
                 Cell(ShiftJisToUtf8(row.label)) + " | `" + row.alias + "` | " + value + " | " + range + " | " +
                 Cell(row.meaning) + " |\n";
    }
    return table;
}

std::string ControlTableHeading(const BuiltInFilter& filter) {
    return "## " + std::string(filter.name) + " (" + std::string(filter.listed_name) + "): controls";
}

std::string ReplaceTableUnder(std::string_view document, std::string_view heading, std::string_view table) {
    size_t heading_at = std::string_view::npos;
    for (size_t at = 0; at < document.size(); at = NextLine(document, at)) {
        const size_t next = NextLine(document, at);
        std::string_view line = document.substr(at, next - at);
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (line != heading) continue;
        if (heading_at != std::string_view::npos)
            throw std::runtime_error("the heading \"" + std::string(heading) + "\" appears more than once");
        heading_at = at;
    }
    if (heading_at == std::string_view::npos)
        throw std::runtime_error("there is no heading \"" + std::string(heading) + "\"");
    size_t start = NextLine(document, heading_at);
    while (start < document.size() && document[start] == '\n') ++start;
    if (start >= document.size() || document[start] != '|')
        throw std::runtime_error("there is no table under \"" + std::string(heading) + "\"");
    size_t end = start;
    while (end < document.size() && document[end] == '|') end = NextLine(document, end);
    return std::string(document.substr(0, start)) + std::string(table) + std::string(document.substr(end));
}

std::string WithControlTables(std::string_view document) {
    std::string updated(document);
    for (const BuiltInFilter& filter : BuiltInFilters())
        updated = ReplaceTableUnder(updated, ControlTableHeading(filter), MarkdownControlTable(filter.controls));
    return updated;
}

}  // namespace yc
