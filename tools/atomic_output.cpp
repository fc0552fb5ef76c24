#include "tools/atomic_output.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace yc {

namespace fs = std::filesystem;

namespace {

std::string Reason() { return std::strerror(errno); }

// Live temporary files, for the interrupt handler. Fixed storage: the
// handler may not allocate, and reads a slot only while it is marked live.
using PathChar = fs::path::value_type;
constexpr int kSlots = 16;
constexpr size_t kPathChars = 4096;
enum SlotState : int { kFree = 0, kFilling = 1, kLive = 2 };

struct Slot {
    std::atomic<int> state{kFree};
    PathChar temporary[kPathChars];
    char target[kPathChars];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slot states");

Slot g_slots[kSlots];
std::atomic<int> g_interrupted{0};

int Register(const fs::path& temporary, const std::string& target) {
    const auto& native = temporary.native();
    if (native.size() >= kPathChars || target.size() >= kPathChars)
        throw std::runtime_error("cannot write " + target + ": the path is too long");
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!g_slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
        native.copy(g_slots[i].temporary, native.size());
        g_slots[i].temporary[native.size()] = PathChar{};
        target.copy(g_slots[i].target, target.size());
        g_slots[i].target[target.size()] = '\0';
        g_slots[i].state.store(kLive, std::memory_order_release);
        return i;
    }
    throw std::runtime_error("cannot write " + target + ": too many outputs open at once");
}

void Unregister(int slot) {
    if (slot >= 0) g_slots[slot].state.store(kFree, std::memory_order_release);
}

// Appends to a fixed buffer, always leaving room for a final newline.
struct Line {
    char text[1024];
    size_t length = 0;
    void Append(const char* s) {
        while (*s != '\0' && length + 1 < sizeof text) text[length++] = *s++;
    }
};

// Removes every live temporary file; returns the line to print.
template <typename RemoveFn>
const Line& CleanUp(const char* cause, RemoveFn remove) {
    static Line line;
    line.Append("ycfilter: interrupted by ");
    line.Append(cause);
    int removed = 0;
    for (Slot& slot : g_slots) {
        if (slot.state.load(std::memory_order_acquire) != kLive || !remove(slot.temporary)) continue;
        line.Append(removed++ == 0 ? "; " : ", ");
        line.Append(slot.target);
    }
    if (removed > 0) line.Append(removed == 1 ? " was not written" : " were not written");
    line.text[line.length++] = '\n';
    return line;
}

// What a non-regular file at `path` is, for refusing to write there.
std::string NotRegular(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory: return "is a directory";
        case fs::file_type::fifo: return "is a named pipe (FIFO)";
        case fs::file_type::block:
        case fs::file_type::character: return "is a device";
        case fs::file_type::socket: return "is a socket";
        // Replacing the link would silently cut it, and writing through it
        // would create the temporary file and publish the result in a
        // directory the user did not name. The user names the file itself.
        case fs::file_type::symlink: return "is a symbolic link: give the file it points to as OUTPUT";
        default: return "is not a regular file";
    }
}

std::string Appeared(const fs::path& target) {
    return target.string() + " appeared during the run; it was kept and the result was not written";
}

#if !defined(_WIN32)
mode_t Umask() {
    // Read once, before any output exists: umask() can only be read by
    // setting it, which must not race with files created later.
    static const mode_t mask = [] {
        const mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
}

const char* SignalName(int number) {
    switch (number) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

extern "C" void OnInterrupt(int number) {
    // Another thread is already cleaning up and will end the process.
    if (g_interrupted.exchange(1) != 0)
        for (;;) pause();
    const Line& line = CleanUp(SignalName(number), [](const char* path) { return unlink(path) == 0; });
    ssize_t ignored = write(STDERR_FILENO, line.text, line.length);
    (void)ignored;
    // End as the signal would have, so the shell sees 128 + N.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(number, &default_action, nullptr);
    raise(number);  // pending while blocked in this handler
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    _exit(128 + number);
}
#else
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (g_interrupted.exchange(1) != 0) return FALSE;
    // The temporary files are open with FILE_SHARE_DELETE: they go when the
    // process ends.
    const Line& line = CleanUp(event == CTRL_CLOSE_EVENT ? "closing the console" : "Ctrl-C",
                               [](const wchar_t* path) { return DeleteFileW(path) != 0; });
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.text, static_cast<DWORD>(line.length), &written, nullptr);
    return FALSE;  // the default handler ends the process
}

std::string WindowsReason(DWORD code) { return std::system_category().message(static_cast<int>(code)); }
#endif

}  // namespace

AtomicOutput::AtomicOutput(const fs::path& target, bool overwrite) : target_(target), overwrite_(overwrite) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (status.type() == fs::file_type::none)
        throw std::runtime_error("cannot write " + target.string() + ": " + error.message());
    if (status.type() != fs::file_type::not_found) {
        if (status.type() != fs::file_type::regular)
            throw std::runtime_error(target.string() + " " + NotRegular(status.type()));
        if (!overwrite) throw std::runtime_error(target.string() + " exists: add --overwrite to replace it");
    }
    const fs::path directory = target.has_parent_path() ? target.parent_path() : ".";
    std::string stem = target.filename().string();
    stem.insert(stem.begin(), '.');
    stem.push_back('.');
#if defined(_WIN32)
    // FILE_SHARE_DELETE lets the interrupt handler delete the open file.
    DWORD last_error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 1000 && file_ == nullptr && last_error == ERROR_FILE_EXISTS; ++attempt) {
        temporary_ = directory / (stem + std::to_string(attempt) + ".tmp");
        const HANDLE handle =
            CreateFileW(temporary_.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            last_error = GetLastError();
            continue;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
        if (fd < 0) {
            CloseHandle(handle);
            DeleteFileW(temporary_.c_str());
            break;
        }
        file_ = _fdopen(fd, "wb");
        if (file_ == nullptr) {
            _close(fd);
            DeleteFileW(temporary_.c_str());
        }
    }
    if (file_ == nullptr)
        throw std::runtime_error("cannot write " + target.string() + ": " + WindowsReason(last_error));
#else
    (void)Umask();
    std::string pattern = (directory / (stem + "XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) {
        temporary_ = pattern;
        file_ = fdopen(fd, "wb");
        if (file_ == nullptr) {
            const int saved = errno;
            close(fd);
            unlink(pattern.c_str());
            errno = saved;
        }
    }
    if (file_ == nullptr) throw std::runtime_error("cannot write " + target.string() + ": " + Reason());
#endif
    try {
        slot_ = Register(temporary_, target.string());
    } catch (...) {
        Discard();
        throw;
    }
}

AtomicOutput::~AtomicOutput() { Discard(); }

void AtomicOutput::Discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (slot_ >= 0) {
        std::error_code ignored;
        fs::remove(temporary_, ignored);
        Unregister(slot_);
        slot_ = -1;
    }
}

void AtomicOutput::Write(const void* data, size_t bytes) {
    if (file_ == nullptr) throw std::logic_error("AtomicOutput::Write after Commit");
    if (std::fwrite(data, 1, bytes, file_) != bytes)
        throw std::runtime_error("cannot write " + target_.string() + ": " + Reason());
}

int64_t AtomicOutput::Seek(int64_t offset, int whence) {
    if (file_ == nullptr) return -1;
#if defined(_WIN32)
    if (_fseeki64(file_, offset, whence) != 0) return -1;
    return _ftelli64(file_);
#else
    if (fseeko(file_, static_cast<off_t>(offset), whence) != 0) return -1;
    return static_cast<int64_t>(ftello(file_));
#endif
}

void AtomicOutput::Commit() {
    if (file_ == nullptr) throw std::logic_error("AtomicOutput::Commit twice");
    const std::string name = target_.string();
    auto fail = [&](const std::string& message) {
        const int saved = errno;
        Discard();
        errno = saved;
        throw std::runtime_error(message);
    };
    if (std::fflush(file_) != 0) fail("cannot write " + name + ": " + Reason());
#if defined(_WIN32)
    if (std::fclose(file_) != 0) {
        file_ = nullptr;
        fail("cannot write " + name + ": " + Reason());
    }
    file_ = nullptr;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (overwrite_ ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(temporary_.c_str(), target_.c_str(), flags)) {
        const DWORD code = GetLastError();
        fail(code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS
                 ? Appeared(target_)
                 : "cannot write " + name + ": " + WindowsReason(code));
    }
#else
    const int fd = fileno(file_);
    // The new file takes the mode of the one it replaces; a new file gets
    // what open() would have given it (mkstemp makes it 0600).
    mode_t mode = 0666 & ~Umask();
    struct stat old {};
    if (overwrite_ && lstat(target_.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) {
            std::error_code ignored;
            const fs::file_type type = fs::symlink_status(target_, ignored).type();
            fail(name + " " + NotRegular(type) + " now; it was kept and the result was not written");
        }
        mode = old.st_mode & 07777;
        // Owner and group where we may set them (root, or a group we are in);
        // otherwise the file is ours, as any file we create.
        if (fchown(fd, old.st_uid, old.st_gid) != 0) {
            const int ignored = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
            (void)ignored;
        }
    }
    if (fchmod(fd, mode) != 0) fail("cannot set the permissions of " + name + ": " + Reason());
    if (fsync(fd) != 0) fail("cannot write " + name + ": " + Reason());
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) fail("cannot write " + name + ": " + Reason());

    const char* from = temporary_.c_str();
    const char* to = target_.c_str();
    if (overwrite_) {
        if (std::rename(from, to) != 0) fail("cannot write " + name + ": " + Reason());
    } else {
        // Publish without ever replacing a file that appeared meanwhile:
        // renameat2(RENAME_NOREPLACE) where the system and file system have
        // it, else a hard link (which fails on an existing name) and unlink.
        bool published = false;
#if defined(RENAME_NOREPLACE)
        if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
            published = true;
        } else if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) {
            fail(errno == EEXIST ? Appeared(target_) : "cannot write " + name + ": " + Reason());
        }
#endif
        if (!published) {
            if (link(from, to) == 0) {
                unlink(from);
            } else if (errno == EEXIST) {
                fail(Appeared(target_));
            } else if (errno == EPERM || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS) {
                // A file system without hard links (FAT, some network
                // mounts): the best left is to look just before renaming.
                struct stat ignored {};
                if (lstat(to, &ignored) == 0) fail(Appeared(target_));
                if (std::rename(from, to) != 0) fail("cannot write " + name + ": " + Reason());
            } else {
                fail("cannot write " + name + ": " + Reason());
            }
        }
    }
#endif
    Unregister(slot_);
    slot_ = -1;
}

void InstallInterruptCleanup() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, number);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(number, &action, nullptr);
    }
#endif
}

}  // namespace yc
