/*
 * Writes the README's control tables from the built-in filters' control tables.
 * MarkdownControlTable and MarkdownFrei0rTable render rows, and the two heading functions give the
 * exact line each table must follow. ReplaceTableUnder splices a table in below its heading.
 * WithControlTables applies two splices per built-in filter, each working on the text the previous
 * one returned.
 */
#include "tools/control_markdown.h"

#include <cstdio>
#include <stdexcept>

#include "host/frei0r_parameters.h"
#include "host/shift_jis.h"

namespace yc {

// Puts a backslash before each '|' and leaves every other character alone: "a|b" becomes "a\|b".
std::string MarkdownCell(std::string_view text) {
    std::string cell;
    for (char c : text) {
        if (c == '|') cell += '\\';
        cell += c;
    }
    return cell;
}

namespace {

// The start of the line after the one starting at `at`.
size_t NextLine(std::string_view document, size_t at) {
    // A last line with no newline ends at the end of the document.
    const size_t end = document.find('\n', at);
    return end == std::string_view::npos ? document.size() : end + 1;
}

}  // namespace

std::string MarkdownControlTable(std::span<const pluginkit::Control> controls) {
    std::string table = "| index | label | alias | default | range | meaning |\n|---|---|---|---|---|---|\n";
    // Separate counters for tracks [0] and check boxes [1]. Each kind is numbered from 0 in table
    // order: track, check, track gives track:0, check:0, track:1.
    int index[2] = {0, 0};
    for (const pluginkit::Control& row : controls) {
        const bool track = row.kind == pluginkit::ControlKind::kTrack;
        // For a check box, any nonzero default reads "on".
        const std::string value = track ? std::to_string(row.default_value) : row.default_value ? "on" : "off";
        const std::string range =
            track ? std::to_string(row.minimum) + ".." + std::to_string(row.maximum) : std::string("0/1");
        table += "| " + std::string(track ? "track:" : "check:") + std::to_string(index[track ? 0 : 1]++) + " | " +
                 MarkdownCell(ShiftJisToUtf8(row.label)) + " | `" + row.alias + "` | " + value + " | " + range + " | " +
                 MarkdownCell(row.meaning) + " |\n";
    }
    return table;
}

std::string ControlTableHeading(const BuiltInFilter& filter) {
    return "## " + std::string(filter.name) + " (" + std::string(filter.listed_name) + "): controls";
}

std::string MarkdownFrei0rTable(std::span<const pluginkit::Control> controls) {
    std::string table =
        "| parameter | type | values | value from the double d | default | d for the default | one step in d |\n"
        "|---|---|---|---|---|---|---|\n";
    for (const pluginkit::Control& row : controls) {
        const bool track = frei0r::IsTrack(row);
        char d[32];
        // %.8g prints the double that selects the default with up to eight significant digits.
        std::snprintf(d, sizeof d, "%.8g", frei0r::DoubleOf(row, row.default_value));
        // For a 0..1500 track the span is 1500, giving the formula "0 + round(d × 1500)" and the
        // step "1/1500".
        const std::string span = std::to_string(row.maximum - row.minimum);
        table += "| `" + std::string(row.alias) + "` | " + (track ? "double" : "bool") + " | " +
                 (track ? std::to_string(row.minimum) + ".." + std::to_string(row.maximum) : "off/on") + " | " +
                 (track ? std::to_string(row.minimum) + " + round(d × " + span + ")" : "on when d ≥ 0.5") + " | " +
                 (track               ? std::to_string(row.default_value)
                  : row.default_value ? "on"
                                      : "off") +
                 " | " + d + " | " + (track ? "1/" + span : "—") + " |\n";
    }
    return table;
}

std::string Frei0rTableHeading(const BuiltInFilter& filter) {
    return "### " + std::string(filter.name) + " (" + std::string(filter.listed_name) +
           ") as a frei0r module: parameters";
}

std::string ReplaceTableUnder(std::string_view document, std::string_view heading, std::string_view table) {
    size_t heading_at = std::string_view::npos;
    // Every line is scanned, not just up to the first match, so a repeated heading is detected.
    // Only the '\n' is removed before comparing, so a CRLF line keeps its '\r' and does not match.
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
    for (const BuiltInFilter& filter : BuiltInFilters()) {
        // If any filter's heading is missing, this throws and the document is not updated at all.
        updated = ReplaceTableUnder(updated, ControlTableHeading(filter), MarkdownControlTable(filter.controls));
        updated = ReplaceTableUnder(updated, Frei0rTableHeading(filter), MarkdownFrei0rTable(filter.controls));
    }
    return updated;
}

}  // namespace yc
