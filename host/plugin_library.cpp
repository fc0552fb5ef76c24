#include "host/plugin_library.h"

#include <cerrno>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <unistd.h>

#include <system_error>
#endif

namespace yc {

namespace {
typedef FilterDescriptor*(FRAME_STDCALL* GetFilterTableFn)();

std::string LastLoaderError() {
#if defined(_WIN32)
    return "Windows error " + std::to_string(GetLastError());
#else
    const char* message = dlerror();
    return message != nullptr ? message : "unknown error";
#endif
}
#if !defined(_WIN32)
// Every signal that can be blocked is held back while it lives, so that no
// handler runs (and no default action ends the process) between making a
// temporary file and removing it again.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

#if defined(__linux__)
// Copies the library into an anonymous memory file and loads it from there
// (/proc/self/fd/N): no directory, nothing on disk, and no need for an
// executable temporary directory. The loader tells modules apart by name,
// so the file stays open while the module is loaded and no other load can
// reuse its name. Returns null, with `failure` said, where the system does
// not allow it (no memfd_create, or memory files that may not be mapped
// executable).
void* LoadFromMemoryFile(const std::filesystem::path& path, int& memory_file, std::string& failure) {
    const int file = memfd_create("ycfilter-plugin", MFD_CLOEXEC);
    if (file < 0) {
        failure = std::string("no memory file: ") + std::generic_category().message(errno);
        return nullptr;
    }
    const int source = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        failure = "cannot read it: " + std::generic_category().message(errno);
        close(file);
        return nullptr;
    }
    char buffer[1 << 16];
    bool copied = true;
    while (true) {
        const ssize_t got = read(source, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            copied = false;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(file, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                copied = false;
                break;
            }
            done += put;
        }
        if (!copied) break;
    }
    if (!copied) failure = "cannot copy it to a memory file: " + std::generic_category().message(errno);
    close(source);
    void* handle = nullptr;
    if (copied) {
        const std::string name = "/proc/self/fd/" + std::to_string(file);
        handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) failure = LastLoaderError();
    }
    if (handle == nullptr) {
        close(file);
        return nullptr;
    }
    memory_file = file;
    return handle;
}
#endif

// Loads a copy of the library from a directory only this process can write
// to. The loader tells modules apart by file, so the copy is a module of its
// own; once it is mapped, the file and its directory are removed again.
void* LoadTemporaryCopy(const std::filesystem::path& path) {
    const SignalsHeld held;
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) throw std::runtime_error("cannot copy plug-in " + path.string() + ": no temporary directory");
    std::string directory = (temp / "ycfilter-plugin-XXXXXX").string();
    if (mkdtemp(directory.data()) == nullptr)
        throw std::runtime_error("cannot copy plug-in " + path.string() + ": cannot make a directory in " +
                                 temp.string() + ": " + std::generic_category().message(errno));
    const std::filesystem::path copy = std::filesystem::path(directory) / path.filename();
    void* handle = nullptr;
    std::string failure;
    if (std::filesystem::copy_file(path, copy, error)) {
        handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) failure = LastLoaderError();
    } else {
        failure = "cannot copy it to " + directory + ": " + error.message();
    }
    std::filesystem::remove(copy, error);
    std::filesystem::remove(directory, error);
    if (handle == nullptr) throw std::runtime_error("cannot load a copy of plug-in " + path.string() + ": " + failure);
    return handle;
}
#endif
}  // namespace

PluginLibrary::PluginLibrary(const std::filesystem::path& path, LoadAs mode) {
#if defined(_WIN32)
    if (mode == LoadAs::PrivateCopy)
        throw std::runtime_error("cannot load a private copy of plug-in " + path.string() + " on Windows");
    handle_ = LoadLibraryW(path.wstring().c_str());
#else
    if (mode == LoadAs::PrivateCopy) {
#if defined(__linux__)
        std::string failure;
        handle_ = LoadFromMemoryFile(path, memory_file_, failure);
        if (handle_ == nullptr && !std::filesystem::is_regular_file(path))
            throw std::runtime_error("cannot load a copy of plug-in " + path.string() + ": " + failure);
#endif
        if (handle_ == nullptr) handle_ = LoadTemporaryCopy(path);
    } else {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
#endif
    if (handle_ == nullptr) throw std::runtime_error("cannot load plug-in " + path.string() + ": " + LastLoaderError());

#if defined(_WIN32)
    auto entry = reinterpret_cast<GetFilterTableFn>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), "GetFilterTable")));
#else
    auto entry = reinterpret_cast<GetFilterTableFn>(dlsym(handle_, "GetFilterTable"));
#endif
    if (entry != nullptr) descriptor_ = entry();
    if (descriptor_ == nullptr) {
        Close();
        throw std::runtime_error(path.string() + " is not a filter plug-in: it has no GetFilterTable export");
    }
}

PluginLibrary::~PluginLibrary() { Close(); }

void PluginLibrary::Close() {
    if (handle_ == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
    if (memory_file_ >= 0) close(memory_file_);
    memory_file_ = -1;
#endif
    handle_ = nullptr;
}

}  // namespace yc
