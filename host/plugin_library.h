// A plug-in library loaded from a path, kept loaded for the object's life.
#pragma once

#include <filesystem>

#include "frame/host_contract.h"

namespace yc {

class PluginLibrary {
public:
    explicit PluginLibrary(const std::filesystem::path& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // The descriptor returned by the library's GetFilterTable.
    const FilterDescriptor* descriptor() const { return descriptor_; }

private:
    void Close();

    void* handle_ = nullptr;
    const FilterDescriptor* descriptor_ = nullptr;
};

}  // namespace yc
