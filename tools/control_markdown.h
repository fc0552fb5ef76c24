// The manual's tables of the built-in filters' controls, written from their
// control tables, and README.md brought up to date with them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "frame/control_table.h"
#include "tools/filter_catalog.h"

namespace yc {

// One Markdown table row per control: index (track:N / check:N), label in
// UTF-8, alias, default (on/off for check boxes) and range (0/1 for check
// boxes), meaning; a '|' inside a cell is escaped.
std::string MarkdownControlTable(std::span<const pluginkit::Control> controls);

// The README heading the filter's table stands under: "## velmar (Ostrel): controls".
std::string ControlTableHeading(const BuiltInFilter& filter);

// One Markdown table row per frei0r parameter of the filter's module
// (host/frei0r_parameters.h): name, type, values, the value a host's double d
// selects, the default and the double that selects it, one step in d.
std::string MarkdownFrei0rTable(std::span<const pluginkit::Control> controls);

// The README heading the filter's frei0r table stands under: "### velmar (Ostrel) as a frei0r module: parameters".
std::string Frei0rTableHeading(const BuiltInFilter& filter);

// `text` as a Markdown table cell: a '|' escaped.
std::string MarkdownCell(std::string_view text);

// `document` with the table under the line `heading` replaced by `table`.
// Only blank lines may separate the two. Throws std::runtime_error when the
// heading is missing, repeated or has no table under it.
std::string ReplaceTableUnder(std::string_view document, std::string_view heading, std::string_view table);

// `document` with the tables of every built-in filter written afresh.
std::string WithControlTables(std::string_view document);

}  // namespace yc
