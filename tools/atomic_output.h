// An output file that appears complete or not at all: data goes to a
// temporary file beside the target, which is renamed over it on Commit().
// Without Commit() the temporary file is removed.
#pragma once

#include <cstdio>
#include <filesystem>

namespace yc {

class AtomicOutput {
public:
    // Throws std::runtime_error if the temporary file cannot be created.
    explicit AtomicOutput(const std::filesystem::path& target);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // Throws std::runtime_error on a write error (a full disk, say).
    void Write(const void* data, size_t bytes);
    void Commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
};

}  // namespace yc
