// The filter instances that filter several pictures at once: the host the
// command line set up, and more of the same plug-in, each loaded from a
// private copy of its library so that its state is its own. Every instance
// sees exactly the host the editor would be: its own controls, thread pool
// and messages, one callback at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "host/filter_host.h"
#include "host/plugin_library.h"

namespace yc {

class FilterFlights {
public:
    // `primary` is flight 0. `flights` - 1 more instances of the plug-in at
    // `plugin` are loaded, each with the primary's control values;
    // `threads` are shared out among all of them. Throws std::runtime_error
    // when an instance cannot be made.
    FilterFlights(FilterHost& primary, const std::filesystem::path& plugin, int flights, int threads);
    ~FilterFlights();
    FilterFlights(const FilterFlights&) = delete;
    FilterFlights& operator=(const FilterFlights&) = delete;

    int count() const { return static_cast<int>(extra_.size()) + 1; }
    FilterHost& host(int flight) { return flight == 0 ? primary_ : extra_[static_cast<size_t>(flight - 1)]->host; }

    // Gives every other flight the primary's control values (after the
    // primary's changed, and before any of them filters again).
    void CopyControlsFromPrimary();

private:
    struct Instance {
        explicit Instance(const std::filesystem::path& plugin, int threads);
        PluginLibrary library;
        FilterHost host;
    };
    FilterHost& primary_;
    std::vector<std::unique_ptr<Instance>> extra_;
};

// Sets `to`'s controls to `from`'s values (the same plug-in).
void CopyControls(const FilterHost& from, FilterHost& to);

}  // namespace yc
