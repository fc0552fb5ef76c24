#include "tools/pipeline/frame_threads.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "tools/filter_presets.h"

namespace yc {

FrameThreads::FrameThreads(FilterHost& primary, const FilterMaker& make, int count, int threads_each)
    : primary_(primary) {
    count = std::max(1, count);
    threads_each = std::max(1, threads_each);
    primary_.SetThreadCount(threads_each);
    for (int i = 1; i < count; ++i) extra_.push_back(make(threads_each));
    CopyControlsFromPrimary();
}

FrameThreads::~FrameThreads() = default;

void FrameThreads::CopyControlsFromPrimary() {
    for (LoadedFilter& instance : extra_) CopyControls(primary_, *instance.host);
}

void CopyControls(const FilterHost& from, FilterHost& to) {
    for (const ControlInfo& control : from.controls()) {
        if (control.kind != ControlInfo::Kind::Track) continue;
        if (to.track(control.index) != from.track(control.index)) to.SetTrack(control.index, from.track(control.index));
    }
    // Boxes turned on first: in a radio group that turns the others off, so
    // that turning a box off never has to pick another.
    for (const int32_t value : {1, 0}) {
        for (const ControlInfo& control : from.controls()) {
            if (control.kind != ControlInfo::Kind::Check || from.check(control.index) != value) continue;
            if (to.check(control.index) != value) to.SetCheck(control.index, value);
        }
    }
}

FilterStage FilterStageOver(FrameThreads& threads, bool auto_preset, std::function<void()> apply_settings) {
    FilterStage stage;
    stage.frame_threads = threads.count();
    // Set before the first frame is filtered and only read after: a clean
    // source chosen by --preset auto passes every frame through untouched.
    auto untouched = std::make_shared<bool>(false);
    if (auto_preset) {
        stage.before_first = [&threads, untouched,
                              apply_settings = std::move(apply_settings)](const VideoFrame& frame) {
            *untouched = ApplyAutoPreset(threads.host(0), frame.image, apply_settings) == nullptr;
            threads.CopyControlsFromPrimary();
        };
    }
    stage.filter = [&threads, untouched](VideoFrame& frame, int frame_thread) {
        if (!*untouched) threads.host(frame_thread).ProcessFrame(frame.image);
    };
    return stage;
}

}  // namespace yc
