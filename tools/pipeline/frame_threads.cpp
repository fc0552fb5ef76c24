#include "tools/pipeline/frame_threads.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "tools/filter_presets.h"
#include "tools/noise_estimate.h"

namespace yc {

FrameThreads::FrameThreads(FilterHost& primary, const FilterMaker& make, int count, int threads_each)
    : primary_(primary) {
    count = std::max(1, count);
    threads_each = std::max(1, threads_each);
    threads_each_ = threads_each;
    primary_.SetThreadCount(threads_each);
    for (int i = 1; i < count; ++i) extra_.push_back(make(threads_each));
    CopyControlsFromPrimary();
}

void FrameThreads::StartAlone(int threads_alone) {
    threads_alone_ = std::max(1, threads_alone);
    primary_.SetThreadCount(threads_alone_);
}

int FrameThreads::ChooseFrameThreads(const StageTimes& alone) {
    const int chosen = FrameThreadsFor(alone, count(), threads_alone_);
    if (chosen > 1 && threads_alone_ != threads_each_) primary_.SetThreadCount(threads_each_);
    return chosen;
}

int FrameThreadsFor(const StageTimes& alone, int most, int threads) {
    if (alone.frames <= 0 || most <= 1 || alone.wall_ns <= 0) return 1;
    const double filter = static_cast<double>(alone.filter_ns) / static_cast<double>(alone.frames);
    if (filter <= kFilterBound * alone.SlowestOtherStageNs()) return 1;
    const double busy_threads = static_cast<double>(alone.process_cpu_ns) / static_cast<double>(alone.wall_ns);
    return busy_threads < kBusyShare * threads ? most : 1;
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

namespace {

// --preset auto over a stream: the first picture with enough flat blocks
// with content decides. Black and near-constant pictures before it (most of
// their blocks constant or clipped) pass through unfiltered, as they hold
// nothing to denoise; after kAutoPresetPictures of them, the one with the
// most content decides. A small picture with content decides at once.
constexpr int64_t kAutoPresetPictures = 30;

struct AutoPresetChoice {
    int64_t pictures = 0;
    PlaneNoise richest;  // the estimate resting on the most blocks so far
    int64_t richest_picture = 0;
    // Set once every instance has the chosen settings; then read by the
    // frame threads, which filter only after it (and not for a clean source).
    std::atomic<bool> filtering{false};
};

std::string MeasuredOn(const AutoPresetChoice& choice, bool waited_out) {
    if (choice.richest_picture == 1) return "the first frame";
    return "frame " + std::to_string(choice.richest_picture) +
           (!waited_out ? ", the first with content"
                        : ", the most content in the first " + std::to_string(kAutoPresetPictures));
}

}  // namespace

FilterStage FilterStageOver(FrameThreads& threads, StageSettings settings, std::function<void()> apply_settings) {
    FilterStage stage;
    stage.frame_threads = threads.count();
    auto choice = std::make_shared<AutoPresetChoice>();
    if (settings != StageSettings::ChosenFromStream) {
        choice->filtering = settings == StageSettings::AsSet;
    } else {
        stage.settle = [&threads, choice, apply_settings = std::move(apply_settings)](const VideoFrame& frame) {
            const PlaneNoise noise = EstimateNoise(frame.image);
            ++choice->pictures;
            if (choice->richest_picture == 0 || noise.blocks_used > choice->richest.blocks_used) {
                choice->richest = noise;
                choice->richest_picture = choice->pictures;
            }
            const bool waiting = MostlyEmpty(noise, frame.image.width(), frame.image.height());
            if (waiting && choice->pictures < kAutoPresetPictures) return false;
            const FilterPreset* preset =
                ApplyAutoPreset(threads.host(0), choice->richest, MeasuredOn(*choice, waiting), apply_settings);
            threads.CopyControlsFromPrimary();
            choice->filtering.store(preset != nullptr, std::memory_order_release);
            return true;
        };
    }
    if (threads.starts_alone() && threads.count() > 1)
        stage.choose_frame_threads = [&threads](const StageTimes& alone) { return threads.ChooseFrameThreads(alone); };
    stage.filter = [&threads, choice](VideoFrame& frame, int frame_thread) {
        if (choice->filtering.load(std::memory_order_acquire)) threads.host(frame_thread).ProcessFrame(frame.image);
    };
    return stage;
}

}  // namespace yc
