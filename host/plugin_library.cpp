#include "host/plugin_library.h"

#include <cerrno>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <stdlib.h>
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
// Loads a copy of the library from a directory only this process can write
// to. The loader tells modules apart by file, so the copy is a module of its
// own; once it is mapped, the file and its directory are removed again.
void* LoadPrivateCopy(const std::filesystem::path& path) {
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
    handle_ = mode == LoadAs::PrivateCopy ? LoadPrivateCopy(path) : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
#endif
    handle_ = nullptr;
}

}  // namespace yc
