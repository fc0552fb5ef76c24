/*
 * Drives one filter, either a loaded library through its descriptor's callbacks or an
 * InProcessFilter object, and keeps its control values. The constructor converts the name and
 * labels to UTF-8, lists track bars and then check boxes in controls_, and fills tracks_ and
 * checks_. It then points instance_.record at those vectors' data, so the plug-in reads the
 * current values in place. SetTrack and SetCheck validate a value, store it and then tell the
 * plug-in. ProcessFrame pairs the caller's image with a reused scratch image and leaves the
 * plug-in's chosen result in the caller's image.
 */
#include "host/filter_host.h"

#include <string>

#include "frame/radio_checks.h"
#include "host/shift_jis.h"

namespace yc {

FilterHost::FilterHost(const FilterDescriptor& descriptor, int thread_count, void (*thread_start)())
    : FilterHost(descriptor, nullptr, thread_count, thread_start) {}

FilterHost::FilterHost(std::unique_ptr<InProcessFilter> filter, int thread_count)
    : FilterHost(filter->descriptor(), std::move(filter), thread_count, nullptr) {}

FilterHost::FilterHost(const FilterDescriptor& descriptor, std::unique_ptr<InProcessFilter>&& in_process,
                       int thread_count, void (*thread_start)())
    : in_process_(std::move(in_process)),
      descriptor_(descriptor),
      thread_start_(thread_start),
      pool_(std::make_unique<ThreadPool>(thread_count, thread_start)) {
    if (descriptor.name == nullptr) throw HostError("the plug-in's descriptor has no name");
    name_ = ShiftJisToUtf8(descriptor.name);
    // Counts are checked before the loops index the descriptor's arrays; a count of zero adds no
    // controls of that kind.
    if (descriptor.track_count < 0 || descriptor.check_count < 0)
        throw HostError("the plug-in's descriptor declares a negative number of controls");
    for (int i = 0; i < descriptor.track_count; ++i) {
        const int32_t minimum = descriptor.track_minima[i];
        const int32_t maximum = descriptor.track_maxima[i];
        const int32_t value = descriptor.track_defaults[i];
        controls_.push_back(
            {ControlInfo::Kind::Track, i, ShiftJisToUtf8(descriptor.track_labels[i]), value, minimum, maximum});
        tracks_.push_back(value);
    }
    for (int i = 0; i < descriptor.check_count; ++i) {
        // Any nonzero default, say 5, is stored as 1, so every check value stays 0 or 1 as
        // SetCheck requires.
        const int32_t value = descriptor.check_defaults[i] != 0 ? 1 : 0;
        controls_.push_back({ControlInfo::Kind::Check, i, ShiftJisToUtf8(descriptor.check_labels[i]), value, 0, 1});
        checks_.push_back(value);
    }
    // Every push_back has finished before the record takes the vectors' data pointers below.
    // Growing tracks_ or checks_ later would leave those pointers dangling.
    services_.IsFilterActive = &FilterHost::IsFilterActive;
    // A library calls the context-free service; a filter in this process
    // gets the pool's executor with every frame instead.
    if (!in_process_) {
        // RunOnPool gets this host back and reads pool_ on each call, so it always uses the
        // current pool, even after SetThreadCount replaces it.
        exec_service_ = std::make_unique<ContextFreeExec>(pluginkit::Executor{&FilterHost::RunOnPool, this});
        services_.ExecMultiThread = exec_service_->function();
    }
    instance_.record.track = tracks_.data();
    instance_.record.check = checks_.data();
    instance_.record.services = &services_;
    instance_.owner = this;
}

FilterHost::~FilterHost() {
    // exited_ keeps the exit message from reaching the plug-in twice when SendExit was already
    // called.
    if (!exited_) SendExit();
}

int FRAME_CDECL FilterHost::IsFilterActive(FilterInstance* instance) {
    // The plug-in hands back the address of instance_.record. Because record is Instance's first
    // member, that address also reaches owner.
    return reinterpret_cast<Instance*>(instance)->owner->active_ ? 1 : 0;
}

void FilterHost::SetThreadCount(int thread_count) {
    if (thread_count == pool_->size()) return;
    // The new pool is built before the old one is released. If building it throws, pool_ keeps the
    // old pool; otherwise the assignment destroys the old pool and joins its threads.
    auto pool = std::make_unique<ThreadPool>(thread_count, thread_start_);
    pool_ = std::move(pool);
}

int FilterHost::RunOnPool(void* host, WorkerFn worker, void* param1, void* param2) {
    static_cast<FilterHost*>(host)->pool_->Run(worker, param1, param2);
    return 1;
}

void FilterHost::NotifySettingsChanged() {
    if (in_process_) {
        in_process_->SettingsChanged(instance_.record);
        return;
    }
    // A library may leave this callback null; nothing is sent then.
    if (descriptor_.on_settings_changed == nullptr) return;
    descriptor_.on_settings_changed(&instance_.record, nullptr);
}

void FilterHost::DeliverMessage(uint32_t message) {
    if (in_process_) {
        in_process_->HostMessage(message, &instance_.record);
        return;
    }
    if (descriptor_.on_host_message == nullptr) return;
    descriptor_.on_host_message(nullptr, message, 0, 0, nullptr, &instance_.record);
}

void FilterHost::SetTrack(int index, int32_t value) {
    if (index < 0 || index >= descriptor_.track_count)
        throw HostError(name_ + " has no track bar " + std::to_string(index));
    // Tracks come first in controls_, so a track's index is also its control index.
    const ControlInfo& control = controls_[static_cast<size_t>(index)];
    if (value < control.minimum || value > control.maximum)
        throw HostError("value " + std::to_string(value) + " for \"" + control.label + "\" is outside its range " +
                        std::to_string(control.minimum) + ".." + std::to_string(control.maximum));
    tracks_[static_cast<size_t>(index)] = value;
    NotifySettingsChanged();
}

void FilterHost::SetCheck(int index, int32_t value) {
    if (index < 0 || index >= descriptor_.check_count)
        throw HostError(name_ + " has no check box " + std::to_string(index));
    // Check i follows all tracks: with 3 tracks, check 1 is controls_[4].
    const ControlInfo& control = controls_[static_cast<size_t>(descriptor_.track_count + index)];
    if (value != 0 && value != 1)
        throw HostError("value " + std::to_string(value) + " for \"" + control.label + "\" must be 0 or 1");
    if ((descriptor_.flag & kFlagRadioChecks) != 0) {
        // With radio checks, SetRadioCheck updates the group inside checks_ rather than writing
        // one slot.
        pluginkit::SetRadioCheck(checks_.data(), checks_.size(), static_cast<size_t>(index), value);
    } else {
        checks_[static_cast<size_t>(index)] = value;
    }
    NotifySettingsChanged();
}

void FilterHost::SetActive(bool active) {
    active_ = active;
    DeliverMessage(HostMsgActiveChanged);
}

void FilterHost::SendExit() {
    exited_ = true;
    DeliverMessage(HostMsgExit);
}

void FilterHost::ReserveScratch(int32_t width, int32_t height, int32_t pitch) {
    // Memory is reallocated only when the geometry changes. After a swap, scratch_ holds the
    // previous image buffer, which has the same geometry, so frames of one size reuse it.
    if (scratch_.width() != width || scratch_.height() != height || scratch_.pitch() != pitch)
        scratch_ = YcImage(width, height, pitch);
}

void FilterHost::ProcessFrame(YcImage& image) {
    if (!in_process_ && descriptor_.process_frame == nullptr) throw HostError(name_ + " has no frame callback");
    ReserveScratch(image.width(), image.height(), image.pitch());

    FrameInfo frame{};
    frame.edit = image.data();
    frame.scratch = scratch_.data();
    frame.width = image.width();
    frame.height = image.height();
    frame.pitch = image.pitch();
    const int result = in_process_ ? in_process_->ProcessFrame(instance_.record, &frame, pool_->executor())
                                   : descriptor_.process_frame(&instance_.record, &frame);
    // A result of 0 is the plug-in's failure report.
    if (result == 0)
        throw HostError(name_ + " could not filter a " + std::to_string(frame.width) + "x" +
                        std::to_string(frame.height) + " frame (the plug-in is out of memory)");
    // A plug-in that puts its result in scratch exchanges the two pointers, and the swap then
    // moves that result into image. If edit still points at image, image already holds the result.
    // Any other edit pointer is refused.
    if (frame.edit == scratch_.data() && frame.scratch == image.data()) {
        image.swap(scratch_);
    } else if (frame.edit != image.data()) {
        throw HostError(name_ + " handed back an image the host does not own");
    }
}

}  // namespace yc
