#include "tools/output_destination.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace yc {

namespace {

// What tells two names of one file apart from two files: the device and
// the file's number on it (the volume and the file index on Windows).
struct FileIdentity {
    uint64_t device = 0;
    uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

enum class StandardStream { Input, Output };

#if defined(_WIN32)
std::optional<FileIdentity> IdentityOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::optional<FileIdentity> IdentityOf(const std::string& path, bool follow_link) {
    // Opened for its attributes only, sharing everything: nothing is read,
    // and a directory opens too (to be refused later by the output).
    const HANDLE handle = CreateFileW(
        std::filesystem::path(path).wstring().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<FileIdentity> identity = IdentityOf(handle);
    CloseHandle(handle);
    return identity;
}

std::optional<FileIdentity> IdentityOf(StandardStream stream) {
    return IdentityOf(GetStdHandle(stream == StandardStream::Input ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE));
}

// A console, not the NUL device (which _isatty also calls a character device).
bool StandardOutputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}
#else
// Regular files only: a pipe or a device is not a file a run could replace.
std::optional<FileIdentity> IdentityOf(int result, const struct stat& st) {
    if (result != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<FileIdentity> IdentityOf(const std::string& path, bool follow_link) {
    struct stat st {};
    const int result = follow_link ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
    return IdentityOf(result, st);
}

std::optional<FileIdentity> IdentityOf(StandardStream stream) {
    struct stat st {};
    const int result = fstat(stream == StandardStream::Input ? STDIN_FILENO : STDOUT_FILENO, &st);
    return IdentityOf(result, st);
}

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }
#endif

// OUTPUT's own last link is not followed: a symbolic link there is refused
// as such when the output is opened, whatever it points to.
std::optional<FileIdentity> IdentityOf(const std::string& name, StandardStream stream) {
    return name == "-" ? IdentityOf(stream) : IdentityOf(name, stream == StandardStream::Input);
}

std::string Described(const std::string& name, StandardStream stream) {
    if (name != "-") return name;
    return stream == StandardStream::Input ? "(standard input)" : "(standard output)";
}

}  // namespace

void CheckOutputDestination(const std::string& input, const std::string& output, const std::string& what) {
    if (output == "-" && StandardOutputIsTerminal())
        throw std::runtime_error("refusing to write " + what +
                                 " to a terminal: redirect standard output (> FILE, | PROGRAM) or name an OUTPUT file");
    const std::optional<FileIdentity> in = IdentityOf(input, StandardStream::Input);
    if (in && in == IdentityOf(output, StandardStream::Output))
        throw std::runtime_error("OUTPUT " + Described(output, StandardStream::Output) + " and INPUT " +
                                 Described(input, StandardStream::Input) +
                                 " are the same file: the result would replace the source; write it to another file");
}

}  // namespace yc
