// The host editor's view of a filter: the three callbacks over the one state
// of the loaded library. The host runs one instance per library and never
// two callbacks at once, so a single state serves it; the filter's own code
// takes its state as an argument and never reads a global.
#pragma once

#include "frame/host_contract.h"
#include "frame/lookup_table.h"

namespace pluginkit {

// kNewState() makes an empty state, kSettingsFrom(instance) reads the
// controls, kFilterFrame(state, settings, frame, exec) filters one frame
// (0: memory was missing and the frame is untouched).
template <typename State, auto kNewState, auto kSettingsFrom, auto kFilterFrame>
class HostAdapter {
public:
    // Returns 0 when memory is missing: the frame is then untouched and the
    // host knows the frame was not filtered.
    static int ProcessFrame(FilterInstance* instance, FrameInfo* frame) {
        const auto settings = kSettingsFrom(*instance);
        if (!EnsureTable(&state_, settings)) return 0;
        return kFilterFrame(state_, settings, frame, instance->services->ExecMultiThread);
    }
    static int OnSettingsChanged(FilterInstance* instance) {
        RebuildTable(&state_, kSettingsFrom(*instance));
        return 1;
    }
    static int OnHostMessage(uint32_t message, FilterInstance* instance) {
        if (MessageReleasesTable(message, instance)) ReleaseTable(&state_.table);
        return 0;
    }
    static const State& state() { return state_; }

private:
    static inline State state_ = kNewState();
};

}  // namespace pluginkit
