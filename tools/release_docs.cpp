// release_docs: writes the release zip's README and INSTALL files from their
// templates in packaging/, filling in the built-in filters' controls and
// presets (see tools/release_documents.h).
//
//   release_docs TEMPLATE OUTPUT   fill TEMPLATE, write OUTPUT as a Windows text file
//   release_docs --plugin-files    the file of every built-in filter, one a line
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/release_documents.h"
#include "tools/whole_file.h"

namespace {

namespace fs = std::filesystem;

int Run(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--plugin-files") {
        for (const yc::BuiltInFilter& filter : yc::BuiltInFilters())
            std::printf("%s\n", yc::PluginFileName(filter).c_str());
        return 0;
    }
    if (argc != 3 || std::string_view(argv[1]).starts_with("-")) {
        std::fputs("usage: release_docs TEMPLATE OUTPUT | release_docs --plugin-files\n", stderr);
        return 2;
    }
    const fs::path source = argv[1];
    const yc::DocTemplate doc(yc::ReadWholeFile(source), source.filename().string());
    yc::WriteWholeFile(argv[2], yc::WindowsText(yc::FillReleaseDocument(doc)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "release_docs: %s\n", error.what());
        return 1;
    }
}
