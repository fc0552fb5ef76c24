/*
 * ReadWholeFile returns a file's raw bytes, read in binary mode. WriteWholeFile creates missing
 * parent directories, writes the text in binary to PATH.tmp, and then renames that file over PATH.
 */
#include "tools/whole_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace yc {

namespace fs = std::filesystem;

std::string ReadWholeFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteWholeFile(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file.write(text.data(), static_cast<std::streamsize>(text.size())) || !file.flush())
            throw std::runtime_error("cannot write " + temporary.string());
    }
    // The scope above has already closed the stream. fs::rename replaces an existing target and
    // throws filesystem_error on failure.
    fs::rename(temporary, path);
}

}  // namespace yc
