// readme_tables: keeps README.md's tables of the filters' controls equal to
// the control tables in velmar/controls.h, tessolve/controls.h and
// drovane/controls.h, and its table of ycfilter's options equal to the
// option rows in tools/option_table.cpp.
//
//   readme_tables README.md           exit status 1 if the tables differ
//   readme_tables --write README.md   rewrite them
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tools/control_markdown.h"
#include "tools/option_markdown.h"
#include "tools/whole_file.h"

namespace {

namespace fs = std::filesystem;

// The first line where the two texts differ, numbered from 1, and how it reads in each.
std::string FirstDifference(std::string_view actual, std::string_view expected) {
    int number = 1;
    for (size_t a = 0, e = 0;; ++number) {
        const size_t a_end = std::min(actual.find('\n', a), actual.size());
        const size_t e_end = std::min(expected.find('\n', e), expected.size());
        const std::string_view a_line = a < actual.size() ? actual.substr(a, a_end - a) : "";
        const std::string_view e_line = e < expected.size() ? expected.substr(e, e_end - e) : "";
        if (a_line != e_line || a >= actual.size() || e >= expected.size())
            return "line " + std::to_string(number) + " reads \"" + std::string(a_line) + "\" instead of \"" +
                   std::string(e_line) + "\"";
        a = a_end + 1;
        e = e_end + 1;
    }
}

int Run(int argc, char** argv) {
    const bool write = argc == 3 && std::string_view(argv[1]) == "--write";
    if (argc != 2 + (write ? 1 : 0) || std::string_view(argv[argc - 1]).starts_with("-")) {
        std::fputs("usage: readme_tables [--write] README.md\n", stderr);
        return 2;
    }
    const fs::path readme = argv[argc - 1];
    const std::string text = yc::ReadWholeFile(readme);
    const std::string generated = yc::WithOptionTable(yc::WithControlTables(text));
    if (generated == text) return 0;
    if (write) {
        yc::WriteWholeFile(readme, generated);
        std::printf("readme_tables: rewrote the tables in %s\n", readme.string().c_str());
        return 0;
    }
    const std::string self = std::string_view(argv[0]).find('/') != std::string_view::npos
                                 ? fs::absolute(argv[0]).lexically_normal().string()
                                 : std::string(argv[0]);
    std::fprintf(stderr,
                 "readme_tables: the tables in %s differ from velmar/controls.h, tessolve/controls.h, "
                 "drovane/controls.h and tools/option_table.cpp: "
                 "%s\nregenerate them with: %s --write %s\n",
                 readme.string().c_str(), FirstDifference(text, generated).c_str(), self.c_str(),
                 fs::absolute(readme).lexically_normal().string().c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "readme_tables: %s\n", error.what());
        return 1;
    }
}
