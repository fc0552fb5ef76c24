// A plug-in library loaded from a path, kept loaded for the object's life.
#pragma once

#include <filesystem>

#include "frame/host_contract.h"

namespace yc {

class PluginLibrary {
public:
    // `Shared` loads the library as the editor does: loading the same file
    // twice gives the same module, with one set of globals. `PrivateCopy`
    // loads a copy of the file made for this object, so its globals (the
    // plug-in's one state) are its own: several copies filter frames side by
    // side, each seeing exactly the host the editor would be. Private copies
    // are made on POSIX systems only: from an anonymous memory file where the
    // system allows it, else from a temporary file that is removed again
    // before the constructor returns (signals held back meanwhile).
    enum class LoadAs { Shared, PrivateCopy };

    explicit PluginLibrary(const std::filesystem::path& path, LoadAs mode = LoadAs::Shared);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // The descriptor returned by the library's GetFilterTable.
    const FilterDescriptor* descriptor() const { return descriptor_; }

private:
    void Close();

    void* handle_ = nullptr;
    int memory_file_ = -1;  // the memory file a private copy was loaded from
    const FilterDescriptor* descriptor_ = nullptr;
};

}  // namespace yc
