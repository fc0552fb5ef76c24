/*
 * Connects the denoiser's traits to the host adapter and exports the descriptor and the three host
 * callbacks. Each callback only forwards to the adapter, which owns the single library-wide state.
 * HostState returns that state read-only.
 */
#include "drovane/plugin.h"

#include "drovane/traits.h"
#include "frame/host_adapter.h"
#include "frame/plugin_traits.h"

namespace drovane {

namespace {

using Adapter = pluginkit::HostAdapter<DenoiserTraits>;

// Built during static initialisation, so the host's callback words point at the forwarding
// functions below.
FilterDescriptor g_descriptor =
    pluginkit::DescriptorOf<DenoiserTraits>({ProcessFrame, OnSettingsChanged, OnHostMessage});

}  // namespace

FilterDescriptor* GetFilterTable() { return &g_descriptor; }

int FRAME_CDECL ProcessFrame(FilterInstance* instance, FrameInfo* frame) {
    return Adapter::ProcessFrame(instance, frame);
}
int FRAME_CDECL OnSettingsChanged(FilterInstance* instance, void*) { return Adapter::OnSettingsChanged(instance); }
int FRAME_CDECL OnHostMessage(void*, uint32_t message, uintptr_t, intptr_t, void*, FilterInstance* instance) {
    return Adapter::OnHostMessage(message, instance);
}
const DenoiserState& HostState() { return Adapter::state(); }

}  // namespace drovane
