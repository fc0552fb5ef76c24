#include "tools/atomic_output.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>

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
// While a run can finish its output early (see FinishOutputsOnInterrupt),
// the first SIGINT only asks it to.
std::atomic<bool> g_finish_on_interrupt{false};
std::atomic<bool> g_stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free stop request");

// Whether this interrupt asks the run to stop and finish its output rather
// than ending the process: the first one while the run can do so.
bool AsksToFinish(bool ctrl_c) { return ctrl_c && g_finish_on_interrupt.load() && !g_stop_requested.exchange(true); }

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

// Removes every live temporary file; returns the line to print (empty when
// `quiet` and nothing was removed).
template <typename RemoveFn>
const Line& CleanUp(const char* cause, RemoveFn remove, bool quiet = false) {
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
    if (quiet && removed == 0) line.length = 0;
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

// The longest name most file systems hold, in bytes (POSIX) or UTF-16 units
// (Windows), where the system does not say.
constexpr size_t kNameMax = 255;

// "." NAME ".", at most `room` long: the hidden temporary file's name before
// its unique part. A name that leaves no room for the rest is cut, at a
// character's boundary, so that any name that fits can be written.
fs::path::string_type HiddenStem(const fs::path& target, size_t room) {
    using String = fs::path::string_type;
    String name = target.filename().native();
    if (name.size() + 2 > room) {
        size_t keep = room - 2;
        // Back over UTF-8 continuation bytes or the low half of a UTF-16 pair.
        auto inside_character = [&](size_t at) {
            const uint32_t unit = static_cast<std::make_unsigned_t<PathChar>>(name[at]);
            if constexpr (sizeof(PathChar) == 1)
                return (unit & 0xC0) == 0x80;
            else
                return unit >= 0xDC00 && unit <= 0xDFFF;
        };
        while (keep > 0 && inside_character(keep)) --keep;
        name.resize(keep);
    }
    const String dot(1, PathChar('.'));
    return dot + name + dot;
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
        case SIGPIPE: return "SIGPIPE";
        default: return "a signal";
    }
}

// Ends the process by signal `number`, as if it had not been handled, so
// that the shell sees 128 + N.
[[noreturn]] void DieBy(int number) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(number, &default_action, nullptr);
    raise(number);  // pending while blocked in a handler
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    _exit(128 + number);
}

extern "C" void OnInterrupt(int number) {
    if (AsksToFinish(number == SIGINT)) return;
    // Another thread is already cleaning up and will end the process.
    if (g_interrupted.exchange(1) != 0)
        for (;;) pause();
    // A reader that went away ends a tool quietly, unless an output is lost
    // (its temporary file removed).
    const Line& line = CleanUp(
        SignalName(number), [](const char* path) { return unlink(path) == 0; }, number == SIGPIPE);
    ssize_t ignored = write(STDERR_FILENO, line.text, line.length);
    (void)ignored;
    DieBy(number);
}
#else
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (AsksToFinish(event == CTRL_C_EVENT)) return TRUE;  // the run goes on to finish its output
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
#if defined(_WIN32)
    // "." NAME "." N ".tmp", N up to 3 digits
    const fs::path::string_type stem = HiddenStem(target, kNameMax - 8);
    // FILE_SHARE_DELETE lets the interrupt handler delete the open file.
    DWORD last_error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 1000 && file_ == nullptr && last_error == ERROR_FILE_EXISTS; ++attempt) {
        temporary_ = directory / (stem + std::to_wstring(attempt) + L".tmp");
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
    // "." NAME "." XXXXXX
    const long name_max = pathconf(directory.c_str(), _PC_NAME_MAX);
    const size_t room = static_cast<size_t>(name_max > 0 ? name_max : kNameMax) - 6;
    std::string pattern = (directory / (HiddenStem(target, room) + "XXXXXX")).string();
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
    // A handled SIGINT that only asks the run to finish must not break the
    // read or write another thread is in.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    for (int number : kHandled) sigaddset(&action.sa_mask, number);
    for (int number : kHandled) {
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(number, &action, nullptr);
    }
#endif
}

void FinishOutputsOnInterrupt(bool enabled) { g_finish_on_interrupt.store(enabled); }

bool StopRequested() { return g_stop_requested.load(); }

void EndAsInterrupted() {
    std::fflush(nullptr);
#if defined(_WIN32)
    // STATUS_CONTROL_C_EXIT: what Ctrl-C ends a console program with.
    std::_Exit(static_cast<int>(0xC000013AU));
#else
    DieBy(SIGINT);
#endif
}

}  // namespace yc
