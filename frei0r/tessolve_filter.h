// The denoiser as a frei0r filter: what Module<TessolveFilter> needs.
#pragma once

#include "frame/host_contract.h"
#include "tessolve/controls.h"
#include "tessolve/denoiser.h"

namespace yc::frei0r {

struct TessolveFilter {
    static constexpr const char* kName = "tessolve";
    static constexpr const char* kExplanation =
        "Quadrix: block-transform denoiser: shifted 8x8 block grids (Walsh-Hadamard or DCT) with small coefficients "
        "shrunk, averaged";
    static constexpr auto& kControls = tessolve::kControls;
    // fht and dct: exactly one is on.
    static constexpr bool kRadioChecks = true;
    using State = tessolve::DenoiserState;
    using Settings = tessolve::DenoiserSettings;
    static State NewState() { return tessolve::NewDenoiserState(); }
    static Settings SettingsFrom(const FilterInstance& host) { return tessolve::SettingsFromInstance(host); }
    // The result is in whichever image the frame's edit points to afterwards.
    static const PixelYC* Run(const State& state, const Settings& settings, FrameInfo* frame, ExecMultiThreadFn exec) {
        return tessolve::FilterFrame(state, settings, frame, exec) ? frame->edit : nullptr;
    }
};

}  // namespace yc::frei0r
