// The release zip's README and INSTALL files: the hand-written templates in
// packaging/ with the parts that follow from the built-in filters' control
// tables and presets filled in, as text files for Windows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/doc_template.h"
#include "tools/filter_catalog.h"

namespace yc {

// The file the editor loads the filter from: "velmar.auf".
std::string PluginFileName(const BuiltInFilter& filter);

// The line that heads the filter's part of a document (@@word filter-heading).
std::string FilterHeading(const DocTemplate& doc, const BuiltInFilter& filter);

// The deviation as the documents write it: "2.5", "10".
std::string SigmaText(double sigma);

// The template with its insertions filled in, in UTF-8 with '\n' line ends:
//   @@filters       for every built-in filter: its heading, its @@about
//                   block, each control with range and default and its
//                   @@control block, and a table with one row per preset
//                   giving the value it sets on every control
//   @@levels        each deviation an automatic preset is tuned for, lightest
//                   first, with its @@level name and description
//   @@plugin-files  one line per built-in filter: its file, then @@word
//                   plugin-file with the name the editor lists it under
// Throws std::runtime_error naming what the template lacks, or what it
// defines that no filter, control or preset has any more.
std::string FillReleaseDocument(const DocTemplate& doc);

// The columns `utf8` takes in a monospaced Japanese font: two for each East
// Asian wide or fullwidth character, one for any other. Throws
// std::runtime_error for bytes that are not UTF-8.
size_t DisplayWidth(std::string_view utf8);

// `utf8` as Notepad on every Windows version opens it, whatever the
// system's code page: a UTF-8 byte-order mark and CR LF line ends.
std::string WindowsText(std::string_view utf8);

}  // namespace yc
