// The denoiser's traits record: what every host of it reads.
#pragma once

#include "drovane/controls.h"
#include "drovane/denoiser.h"
#include "frame/executor.h"
#include "frame/host_contract.h"

namespace drovane {

// A static-only record that the generic host code reads: names, control table, state and settings
// types, and three hooks. It holds no data of its own.
struct DenoiserTraits {
    static constexpr const char* kListedName = drovane::kListedName;
    static constexpr const char* kInformation = drovane::kListedName;
    static constexpr auto& kControls = drovane::kControls;
    static constexpr bool kRadioChecks = false;
    using State = DenoiserState;
    using Settings = DenoiserSettings;
    // The host adapter calls this once, to initialise its static state.
    static State NewState() { return NewDenoiserState(); }
    static Settings SettingsFrom(const FilterInstance& instance) { return SettingsFromInstance(instance); }
    // The executor decides where the per-thread workers run, so the same denoiser code serves the
    // editor's thread service and other pools.
    static int FilterFrame(State& state, const Settings& settings, FrameInfo* frame, pluginkit::Executor executor) {
        return drovane::FilterFrame(state, settings, frame, executor);
    }
};

}  // namespace drovane
