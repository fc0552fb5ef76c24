// The smoother's traits record: what every host of it reads.
#pragma once

#include "frame/executor.h"
#include "frame/host_contract.h"
#include "velmar/controls.h"
#include "velmar/smoother.h"

namespace velmar {

// Holds only static members, each aliasing or forwarding to a velmar-namespace definition, so a
// host can read the smoother through this one type.
struct SmootherTraits {
    static constexpr const char* kListedName = velmar::kListedName;
    static constexpr const char* kInformation = velmar::kInformation;
    // Bound by reference, so hosts see the velmar::kControls object itself and not a copy.
    static constexpr auto& kControls = velmar::kControls;
    static constexpr bool kRadioChecks = false;
    using State = SmootherState;
    using Settings = SmootherSettings;
    static State NewState() { return NewSmootherState(); }
    static Settings SettingsFrom(const FilterInstance& instance) { return SettingsFromInstance(instance); }
    // Takes the state as const and returns velmar::FilterFrame's int result unchanged.
    static int FilterFrame(const State& state, const Settings& settings, FrameInfo* frame,
                           pluginkit::Executor executor) {
        return velmar::FilterFrame(state, settings, frame, executor);
    }
};

}  // namespace velmar
