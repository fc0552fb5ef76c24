#include "tessolve/plugin.h"

#include <cstring>

#include "tessolve/block_worker.h"
#include "tessolve/border.h"
#include "tessolve/plugin_state.h"
#include "tessolve/shift_pass.h"
#include "tessolve/shift_table.h"

namespace tessolve {

namespace {

const char* const kTrackLabels[] = {"n_shift", "threshold", "strength", "mode"};
const int32_t kTrackDefaults[] = {4, 200, 50, 1};
const int32_t kTrackMinima[] = {1, 0, 0, 0};
const int32_t kTrackMaxima[] = {64, 1500, 1500, 1};
// Shown as one radio group: exactly one of the two is on.
const char* const kCheckLabels[] = {"FHT", "DCT"};
const int32_t kCheckDefaults[] = {1, 0};

const char kName[] = "Quadrix";
const char kInformation[] = "Quadrix";

FilterDescriptor g_descriptor = {
    kFlagHasInformation | kFlagRadioChecks,
    {0, 0},
    kName,
    4,
    kTrackLabels,
    kTrackDefaults,
    kTrackMinima,
    kTrackMaxima,
    2,
    kCheckLabels,
    kCheckDefaults,
    ProcessFrame,
    {nullptr, nullptr},
    OnSettingsChanged,
    OnHostMessage,
    {nullptr, nullptr, nullptr, nullptr},
    kInformation,
    {},
};

void ClearVisible(PixelYC* image, int32_t width, int32_t height, int32_t pitch) {
    for (int32_t y = 0; y < height; ++y)
        std::memset(image + static_cast<ptrdiff_t>(y) * pitch, 0, static_cast<size_t>(width) * sizeof(PixelYC));
}

}  // namespace

FilterDescriptor* GetFilterTable() { return &g_descriptor; }

// Returns 0 when memory for the table is missing: the frame and its image
// pointers are then untouched and the host knows the frame was not filtered.
int FRAME_CDECL ProcessFrame(FilterInstance* instance, FrameInfo* frame) {
    if (!frame::EnsureTable(&ShrinkTable(), instance)) return 0;

    const int32_t n = instance->track[kShifts];
    ShiftPassInfo pass = {0, ShiftWeight(n), static_cast<uint8_t>(instance->check[kUseWht] != 0 ? 1 : 0)};

    // Every pass reads the untouched source in the edit image and adds its
    // weighted result into the scratch image.
    ClearVisible(frame->scratch, frame->width, frame->height, frame->pitch);
    const ExecMultiThreadFn exec = instance->services->ExecMultiThread;
    for (int32_t k = 0; k < n; ++k) {
        pass.shift_index = k;
        exec(BlockWorker, frame, &pass);
        AccumulateBorder(*frame, pass);
    }

    // The host takes the frame from the edit image.
    PixelYC* const accumulated = frame->scratch;
    frame->scratch = frame->edit;
    frame->edit = accumulated;
    return 1;
}

int FRAME_CDECL OnSettingsChanged(FilterInstance* instance, void*) {
    return frame::RebuildTable(&ShrinkTable(), instance);
}

int FRAME_CDECL OnHostMessage(void*, uint32_t message, uintptr_t, intptr_t, void*, FilterInstance* instance) {
    return frame::HandleHostMessage(&ShrinkTable(), message, instance);
}

}  // namespace tessolve
