// The denoiser as the host sees it: descriptor and callbacks.
#pragma once

#include "frame/host_contract.h"

namespace tessolve {

// Track and check indices, in declaration order.
enum Track { kShifts = 0, kThreshold = 1, kStrength = 2, kMode = 3 };
enum Check { kUseWht = 0, kUseDct = 1 };

FilterDescriptor* GetFilterTable();

int FRAME_CDECL ProcessFrame(FilterInstance* instance, FrameInfo* frame);
int FRAME_CDECL OnSettingsChanged(FilterInstance* instance, void* edit_handle);
int FRAME_CDECL OnHostMessage(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam, void* edit_handle,
                              FilterInstance* instance);

}  // namespace tessolve
