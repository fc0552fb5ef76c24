// Reading a file whole, and writing one so that no reader ever sees half of
// it: the generators of the README's tables, the release documents and the
// editors' descriptions all write this way.
#pragma once

#include <filesystem>
#include <string>

namespace yc {

// The file's bytes; throws naming the file if it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// Writes `text` beside `path` and renames it over `path`, creating the
// directory if needed; throws naming the file if it cannot be written.
void WriteWholeFile(const std::filesystem::path& path, const std::string& text);

}  // namespace yc
