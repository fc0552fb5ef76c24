#include "tools/media/filter_flights.h"

#include <algorithm>

namespace yc {

FilterFlights::Instance::Instance(const std::filesystem::path& plugin, int threads)
    : library(plugin, PluginLibrary::LoadAs::PrivateCopy), host(*library.descriptor(), threads) {}

FilterFlights::FilterFlights(FilterHost& primary, const std::filesystem::path& plugin, int flights, int threads)
    : primary_(primary) {
    flights = std::max(1, flights);
    const int per_flight = std::max(1, threads / flights);
    primary_.SetThreadCount(per_flight);
    for (int i = 1; i < flights; ++i) extra_.push_back(std::make_unique<Instance>(plugin, per_flight));
    CopyControlsFromPrimary();
}

// Members are destroyed in reverse: each host sends its exit message
// before its library is unloaded.
FilterFlights::~FilterFlights() = default;

void FilterFlights::CopyControlsFromPrimary() {
    for (const std::unique_ptr<Instance>& instance : extra_) CopyControls(primary_, instance->host);
}

void CopyControls(const FilterHost& from, FilterHost& to) {
    for (const ControlInfo& control : from.controls()) {
        if (control.kind != ControlInfo::Kind::Track) continue;
        if (to.track(control.index) != from.track(control.index)) to.SetTrack(control.index, from.track(control.index));
    }
    // Boxes turned on first: in a radio group that turns the others off, so
    // that turning a box off never has to pick another.
    for (const int32_t value : {1, 0}) {
        for (const ControlInfo& control : from.controls()) {
            if (control.kind != ControlInfo::Kind::Check || from.check(control.index) != value) continue;
            if (to.check(control.index) != value) to.SetCheck(control.index, value);
        }
    }
}

}  // namespace yc
