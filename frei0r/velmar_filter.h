// The smoother as a frei0r filter: what Module<VelmarFilter> needs.
#pragma once

#include "frame/host_contract.h"
#include "velmar/controls.h"
#include "velmar/smoother.h"

namespace yc::frei0r {

struct VelmarFilter {
    static constexpr const char* kName = "velmar";
    static constexpr const char* kExplanation =
        "Ostrel: edge-preserving smoother (anisotropic diffusion): differences below the threshold are smoothed, "
        "edges above it kept";
    static constexpr auto& kControls = velmar::kControls;
    static constexpr bool kRadioChecks = false;
    using State = velmar::SmootherState;
    using Settings = velmar::SmootherSettings;
    static State NewState() { return velmar::NewSmootherState(); }
    static Settings SettingsFrom(const FilterInstance& host) { return velmar::SettingsFromInstance(host); }
    static const PixelYC* Run(const State& state, const Settings& settings, FrameInfo* frame, ExecMultiThreadFn exec) {
        return velmar::FilterFrame(state, settings, frame, exec) ? frame->edit : nullptr;
    }
};

}  // namespace yc::frei0r
