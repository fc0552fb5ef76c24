// A filter plug-in that is none of ours, so ycfilter knows no aliases or
// meanings for its controls: "Lift" is added to every Y sample, and with
// "Invert" on every Cb sample is negated.
#include "frame/host_contract.h"

namespace {

const char* const kTrackLabels[] = {"Lift", "\x96\xbe\x82\xe9\x82\xb3" /* 明るさ, not read */};
const int32_t kTrackDefaults[] = {0, 5};
const int32_t kTrackMinima[] = {0, 0};
const int32_t kTrackMaxima[] = {100, 10};
const char* const kCheckLabels[] = {"Invert"};
const int32_t kCheckDefaults[] = {0};

int FRAME_CDECL ProcessFrame(FilterInstance* instance, FrameInfo* frame) {
    for (int32_t y = 0; y < frame->height; ++y)
        for (int32_t x = 0; x < frame->width; ++x) {
            PixelYC& pixel = frame->edit[y * frame->pitch + x];
            pixel.y = static_cast<int16_t>(pixel.y + instance->track[0]);
            if (instance->check[0]) pixel.cb = static_cast<int16_t>(-pixel.cb);
        }
    return 1;
}

FilterDescriptor MakeDescriptor() {
    FilterDescriptor descriptor{};
    descriptor.name = "Elsewhere";
    descriptor.track_count = 2;
    descriptor.track_labels = kTrackLabels;
    descriptor.track_defaults = kTrackDefaults;
    descriptor.track_minima = kTrackMinima;
    descriptor.track_maxima = kTrackMaxima;
    descriptor.check_count = 1;
    descriptor.check_labels = kCheckLabels;
    descriptor.check_defaults = kCheckDefaults;
    descriptor.process_frame = ProcessFrame;
    return descriptor;
}

FilterDescriptor g_descriptor = MakeDescriptor();

}  // namespace

extern "C" FRAME_EXPORT FilterDescriptor* FRAME_STDCALL GetFilterTable(void) { return &g_descriptor; }
