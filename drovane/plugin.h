// The denoiser as the host editor sees it: the descriptor and the three
// callbacks, over the one state of the loaded library.
#pragma once

#include "drovane/controls.h"
#include "drovane/denoiser.h"
#include "frame/host_contract.h"

namespace drovane {

FilterDescriptor* GetFilterTable();

int FRAME_CDECL ProcessFrame(FilterInstance* instance, FrameInfo* frame);
int FRAME_CDECL OnSettingsChanged(FilterInstance* instance, void* edit_handle);
int FRAME_CDECL OnHostMessage(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam, void* edit_handle,
                              FilterInstance* instance);

// The library's state, for tests that watch the lifecycle.
const DenoiserState& HostState();

}  // namespace drovane
