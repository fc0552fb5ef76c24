// The denoiser's traits record: what every host of it reads.
#pragma once

#include "frame/executor.h"
#include "frame/host_contract.h"
#include "tessolve/controls.h"
#include "tessolve/denoiser.h"

namespace tessolve {

// Static record through which a host reaches the denoiser: its name, its controls and the three
// calls a frame needs, each forwarding to the denoiser's own function with the same arguments.
struct DenoiserTraits {
    static constexpr const char* kListedName = tessolve::kListedName;
    static constexpr const char* kInformation = tessolve::kListedName;
    static constexpr auto& kControls = tessolve::kControls;
    static constexpr bool kRadioChecks = true;
    using State = DenoiserState;
    using Settings = DenoiserSettings;
    static State NewState() { return NewDenoiserState(); }
    static Settings SettingsFrom(const FilterInstance& instance) { return SettingsFromInstance(instance); }
    // The call must be qualified: inside the struct an unqualified FilterFrame names this member
    // itself, so the forward would recurse.
    static int FilterFrame(const State& state, const Settings& settings, FrameInfo* frame,
                           pluginkit::Executor executor) {
        return tessolve::FilterFrame(state, settings, frame, executor);
    }
};

}  // namespace tessolve
