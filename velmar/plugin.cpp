#include "velmar/plugin.h"

#include "frame/plugin_heap.h"
#include "velmar/passes.h"
#include "velmar/plugin_state.h"

namespace velmar {

namespace {

// Labels in Shift_JIS, as the host displays them.
const char kLabelStrength[] = "\x8b\xad\x82\xb3";                          // 強さ
const char kLabelThreshold[] = "\xe8\x87\x92\x6c";                         // 閾値
const char kLabelIterations[] = "\x89\xf1\x90\x94";                        // 回数
const char kLabelRadius[] = "\x94\xcd\x88\xcd";                            // 範囲
const char kLabelBlur[] = "\x82\xda\x82\xa9\x82\xb5\x8b\xad\x82\xb3";      // ぼかし強さ
const char kLabelUseExp[] = "useExp";
const char kLabelModified[] = "\x8f\x43\x90\xb3" "PMD";                    // 修正PMD

const char* const kTrackLabels[] = {kLabelStrength, kLabelThreshold, kLabelIterations, kLabelRadius, kLabelBlur};
const int32_t kTrackDefaults[] = {100, 100, 1, 3, 100};
const int32_t kTrackMinima[] = {0, 1, 1, 1, 1};
const int32_t kTrackMaxima[] = {100, 240, 10, 5, 100};
const char* const kCheckLabels[] = {kLabelUseExp, kLabelModified};
const int32_t kCheckDefaults[] = {1, 0};

const char kName[] = "Ostrel";
const char kInformation[] = "Ostrel";

FilterDescriptor g_descriptor = {
    kFlagHasInformation,
    {0, 0},
    kName,
    5,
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

}  // namespace

FilterDescriptor* GetFilterTable() { return &g_descriptor; }

// Returns 0 when memory for the table or the guide is missing: the frame is
// then untouched and the host knows the frame was not filtered.
int FRAME_CDECL ProcessFrame(FilterInstance* instance, FrameInfo* frame) {
    if (!frame::EnsureTable(&DiffTable(), instance)) return 0;

    const ExecMultiThreadFn exec = instance->services->ExecMultiThread;
    PixelYC* guide = nullptr;
    if (instance->check[kModified] != 0) {
        const size_t pixels = static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height);
        guide = static_cast<PixelYC*>(frame::HeapAllocate(pixels * sizeof(PixelYC)));
        if (guide == nullptr) return 0;
        exec(GuideBlurH, frame, nullptr);
        exec(GuideBlurV, frame, guide);
    }

    PassParams params = {guide, instance->track[kRadius]};
    const WorkerFn pass_h = guide != nullptr ? GuidedPassH : FluxPassH;
    const WorkerFn pass_v = guide != nullptr ? GuidedPassV : FluxPassV;
    for (int32_t i = 0; i < instance->track[kIterations]; ++i) {
        exec(pass_h, frame, &params);
        exec(pass_v, frame, &params);
    }

    frame::HeapRelease(guide);
    return 1;
}

int FRAME_CDECL OnSettingsChanged(FilterInstance* instance, void*) { return frame::RebuildTable(&DiffTable(), instance); }

int FRAME_CDECL OnHostMessage(void*, uint32_t message, uintptr_t, intptr_t, void*, FilterInstance* instance) {
    return frame::HandleHostMessage(&DiffTable(), message, instance);
}

}  // namespace velmar
