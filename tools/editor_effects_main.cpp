// editor_effects: writes the built-in filters' descriptions for Kdenlive and
// Shotcut (tools/editor_effects.h).
//
//   editor_effects DIRECTORY
//   editor_effects --kdenlive-categories INSTALLED_RC OUTPUT_RC
//       Kdenlive's category file INSTALLED_RC with our effects added to its
//       group of denoisers, written to OUTPUT_RC (which may be INSTALLED_RC).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "tools/editor_effects.h"
#include "tools/whole_file.h"

namespace {

namespace fs = std::filesystem;

int Run(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--kdenlive-categories") {
        yc::WriteWholeFile(argv[3], yc::WithKdenliveCategory(yc::ReadWholeFile(argv[2])));
        return 0;
    }
    if (argc != 2 || std::string_view(argv[1]).starts_with("-")) {
        std::fputs(
            "usage: editor_effects DIRECTORY\n"
            "       editor_effects --kdenlive-categories INSTALLED_RC OUTPUT_RC\n",
            stderr);
        return 2;
    }
    for (const yc::EditorFile& file : yc::EditorFiles()) yc::WriteWholeFile(fs::path(argv[1]) / file.path, file.text);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "editor_effects: %s\n", error.what());
        return 1;
    }
}
