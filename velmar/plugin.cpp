/*
 * Connects the smoother to the host through one adapter built over the state type, its factory,
 * the settings reader and the frame driver. A single static descriptor lists the controls, name
 * and information, and it holds three callbacks, each of which forwards straight to the adapter.
 */
#include "velmar/plugin.h"

#include "frame/descriptor.h"
#include "frame/host_adapter.h"

namespace velmar {

namespace {

using Adapter = pluginkit::HostAdapter<SmootherState, NewSmootherState, SettingsFromInstance, FilterFrame>;

FilterDescriptor g_descriptor = pluginkit::MakeDescriptor<kControls>(kFlagHasInformation, kListedName, kInformation,
                                                                     {ProcessFrame, OnSettingsChanged, OnHostMessage});

}  // namespace

// The descriptor is static, so the pointer stays valid while the library is loaded.
FilterDescriptor* GetFilterTable() { return &g_descriptor; }

int FRAME_CDECL ProcessFrame(FilterInstance* instance, FrameInfo* frame) {
    return Adapter::ProcessFrame(instance, frame);
}
int FRAME_CDECL OnSettingsChanged(FilterInstance* instance, void*) { return Adapter::OnSettingsChanged(instance); }
int FRAME_CDECL OnHostMessage(void*, uint32_t message, uintptr_t, intptr_t, void*, FilterInstance* instance) {
    return Adapter::OnHostMessage(message, instance);
}
// The one state the adapter keeps for the loaded library.
const SmootherState& HostState() { return Adapter::state(); }

}  // namespace velmar
