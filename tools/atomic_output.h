// An output file that appears complete or not at all: data goes to a
// temporary file beside the target, which takes the target's name on
// Commit(). Without Commit() the temporary file is removed, and so it is when
// the process is interrupted (see InstallInterruptCleanup).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace yc {

class AtomicOutput {
public:
    // Throws std::runtime_error, before anything is written, if `target`
    // exists and is not a regular file (a directory, a named pipe, a device,
    // a socket, a symbolic link) or, unless `overwrite` is set, exists at
    // all, and if the temporary file cannot be created.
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
    // Publishes the file under the target's name. Without `overwrite` an
    // existing file is never replaced, even one created after the
    // constructor's check: that is an error and the temporary file is
    // removed. A replaced file's permission bits (and, where the process
    // may set them, owner and group) pass to the new file; a new file gets
    // 0666 less the umask.
    void Commit();
    // Where the data goes until Commit(), for writers that read back what
    // they wrote (Seek() first, which flushes).
    const std::filesystem::path& temporary_path() const { return temporary_; }

private:
    void Discard();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool overwrite_;
    std::FILE* file_ = nullptr;
    int slot_ = -1;  // in the registry of temporary files to remove on a signal
};

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE (on Windows:
// Ctrl-C, Ctrl-Break and closing the console) that remove every live
// temporary file of an AtomicOutput, print one line naming the signal and
// the outputs that were not written (for SIGPIPE only when there were
// such), and end the process as the signal would have. Signals the process
// was started with ignored stay ignored. Call once, early in main; the
// handler may run on any thread.
void InstallInterruptCleanup();

// While enabled (a run that keeps what it filtered, --keep-partial), the
// first SIGINT (Ctrl-C) does not end the process: it sets StopRequested(),
// and the run stops reading and finishes its output with what it has. A
// second one ends the process as above.
void FinishOutputsOnInterrupt(bool enabled);
bool StopRequested();
// Ends the process as the SIGINT that asked to stop would have, once the
// run has finished (standard streams flushed).
[[noreturn]] void EndAsInterrupted();

}  // namespace yc
