#include "tools/atomic_output.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace yc {

namespace {
std::string Reason() { return std::strerror(errno); }
}  // namespace

AtomicOutput::AtomicOutput(const std::filesystem::path& target, bool overwrite) : target_(target) {
    std::error_code ignored;
    if (!overwrite && std::filesystem::exists(target, ignored))
        throw std::runtime_error(target.string() + " exists: add --overwrite to replace it");
    const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
    std::string stem = target.filename().string();
    stem.insert(stem.begin(), '.');
    stem.push_back('.');
#if defined(_WIN32)
    for (int attempt = 0; attempt < 1000 && file_ == nullptr; ++attempt) {
        temporary_ = directory / (stem + std::to_string(attempt) + ".tmp");
        file_ = std::fopen(temporary_.string().c_str(), "wbx");
    }
#else
    std::string pattern = (directory / (stem + "XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) {
        temporary_ = pattern;
        file_ = fdopen(fd, "wb");
        if (file_ == nullptr) close(fd);
    }
#endif
    if (file_ == nullptr) throw std::runtime_error("cannot write " + target.string() + ": " + Reason());
}

AtomicOutput::~AtomicOutput() {
    if (file_ != nullptr) {
        std::fclose(file_);
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

void AtomicOutput::Write(const void* data, size_t bytes) {
    if (std::fwrite(data, 1, bytes, file_) != bytes)
        throw std::runtime_error("cannot write " + target_.string() + ": " + Reason());
}

int64_t AtomicOutput::Seek(int64_t offset, int whence) {
#if defined(_WIN32)
    if (_fseeki64(file_, offset, whence) != 0) return -1;
    return _ftelli64(file_);
#else
    if (fseeko(file_, static_cast<off_t>(offset), whence) != 0) return -1;
    return static_cast<int64_t>(ftello(file_));
#endif
}

void AtomicOutput::Commit() {
    const bool flushed = std::fflush(file_) == 0;
#if !defined(_WIN32)
    const bool synced = flushed && fsync(fileno(file_)) == 0;
#else
    const bool synced = flushed;
#endif
    const std::string reason = Reason();
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    std::error_code error;
    if (!synced || !closed) {
        std::filesystem::remove(temporary_, error);
        throw std::runtime_error("cannot write " + target_.string() + ": " + reason);
    }
#if !defined(_WIN32)
    // mkstemp creates the file for its owner only; give it the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporary_.c_str(), 0666 & ~mask);
#endif
    std::filesystem::rename(temporary_, target_, error);
    if (error) {
        std::filesystem::remove(temporary_, error);
        throw std::runtime_error("cannot write " + target_.string() + ": " + error.message());
    }
}

}  // namespace yc
