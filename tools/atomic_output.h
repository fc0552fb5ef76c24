// An output file that appears complete or not at all: data goes to a
// temporary file beside the target, which is renamed over it on Commit().
// Without Commit() the temporary file is removed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace yc {

class AtomicOutput {
public:
    // Throws std::runtime_error if the temporary file cannot be created, or
    // if `target` exists and `overwrite` is false.
    AtomicOutput(const std::filesystem::path& target, bool overwrite);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // Throws std::runtime_error on a write error (a full disk, say).
    void Write(const void* data, size_t bytes);
    // Moves the write position as fseek does (SEEK_SET, SEEK_CUR, SEEK_END),
    // for writers that patch what they wrote earlier. Returns the new
    // position, or -1 on failure.
    int64_t Seek(int64_t offset, int whence);
    void Commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
};

}  // namespace yc
