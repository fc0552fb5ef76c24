// Runs a command through the shell and captures its exit code and output.
#pragma once

#include <sys/wait.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace yc::testing {

// exit_code is -1 when the shell did not exit normally, for example when a signal killed it.
struct CommandResult {
    int exit_code;
    std::string out;
    std::string err;
};

// A file that cannot be opened yields an empty string rather than an error.
inline std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline CommandResult RunCommand(const std::string& command, const std::filesystem::path& scratch_dir) {
    const auto out = scratch_dir / "command.out";
    const auto err = scratch_dir / "command.err";
    // The parentheses make a subshell, so the redirections catch the output of every part of a
    // command joined with ';'. The paths are not quoted, so scratch_dir must hold no spaces or
    // shell-special characters.
    const int status = std::system(("(" + command + ") >" + out.string() + " 2>" + err.string()).c_str());
    CommandResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

}  // namespace yc::testing
