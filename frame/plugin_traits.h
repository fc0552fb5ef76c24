// What every host of a filter needs to know about it, as one record per
// plug-in. The editor's adapter, the frei0r modules, ycfilter's built-in
// filters, the kernel checker and the contract tests all read the same
// record, so a filter is hosted one way wherever it runs.
//
// A traits record provides:
//   kListedName    the name the filter gives its host (Shift_JIS)
//   kInformation   the host's information string
//   kControls      the control table
//   kRadioChecks   true when all check boxes form one radio group
//   State          what one instance owns (a table and its kernels)
//   Settings       the controls as the frame driver reads them
//   NewState()     an empty state
//   SettingsFrom(instance)                 the settings from the controls
//   FilterFrame(state, settings, frame, executor)
//                  filters one frame; 0 when memory was missing and the
//                  frame is untouched. The result is in frame->edit.
#pragma once

#include <concepts>
#include <cstdint>

#include "frame/control_table.h"
#include "frame/descriptor.h"
#include "frame/executor.h"
#include "frame/host_contract.h"
#include "frame/lookup_table.h"

namespace pluginkit {

template <typename T>
concept PluginTraits = requires(typename T::State& state, const typename T::Settings& settings,
                                const FilterInstance& instance, FrameInfo* frame, Executor executor) {
    { T::kListedName } -> std::convertible_to<const char*>;
    { T::kInformation } -> std::convertible_to<const char*>;
    { T::kRadioChecks } -> std::convertible_to<bool>;
    { T::kControls.size() } -> std::convertible_to<size_t>;
    { T::NewState() } -> std::same_as<typename T::State>;
    { T::SettingsFrom(instance) } -> std::same_as<typename T::Settings>;
    { T::FilterFrame(state, settings, frame, executor) } -> std::same_as<int>;
};

// The descriptor the editor sees, with the given callbacks.
template <PluginTraits T>
constexpr FilterDescriptor DescriptorOf(DescriptorCallbacks callbacks) {
    const uint32_t flag = kFlagHasInformation | (T::kRadioChecks ? kFlagRadioChecks : 0u);
    return MakeDescriptor<T::kControls>(flag, T::kListedName, T::kInformation, callbacks);
}

// The three callbacks over one state, whoever holds it. A frame first builds
// the table if it is missing; a control change rebuilds an existing table; a
// host message may release it.
template <PluginTraits T>
int ProcessFrameWith(typename T::State* state, const FilterInstance& instance, FrameInfo* frame, Executor executor) {
    const typename T::Settings settings = T::SettingsFrom(instance);
    if (!EnsureTable(state, settings)) return 0;
    return T::FilterFrame(*state, settings, frame, executor);
}

template <PluginTraits T>
void SettingsChangedWith(typename T::State* state, const FilterInstance& instance) {
    RebuildTable(state, T::SettingsFrom(instance));
}

template <PluginTraits T>
void HostMessageWith(typename T::State* state, uint32_t message, FilterInstance* instance) {
    if (MessageReleasesTable(message, instance)) ReleaseTable(&state->table);
}

}  // namespace pluginkit
