#include "host/plugin_library.h"

#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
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
}  // namespace

PluginLibrary::PluginLibrary(const std::filesystem::path& path) {
#if defined(_WIN32)
    handle_ = LoadLibraryW(path.wstring().c_str());
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
