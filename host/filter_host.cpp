#include "host/filter_host.h"

#include <string>

#include "host/shift_jis.h"

namespace yc {

namespace {
// The host whose callback is running on this thread: ExecMultiThread carries
// no context of its own, and the plug-in calls it from inside a callback.
thread_local FilterHost* t_calling_host = nullptr;
}  // namespace

class FilterHost::CallbackScope {
public:
    explicit CallbackScope(FilterHost* host) : previous_(t_calling_host) { t_calling_host = host; }
    ~CallbackScope() { t_calling_host = previous_; }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    FilterHost* previous_;
};

FilterHost::FilterHost(const FilterDescriptor& descriptor, int thread_count, void (*thread_start)())
    : descriptor_(descriptor),
      thread_start_(thread_start),
      pool_(std::make_unique<ThreadPool>(thread_count, thread_start)) {
    if (descriptor.name == nullptr) throw HostError("the plug-in's descriptor has no name");
    name_ = ShiftJisToUtf8(descriptor.name);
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
        const int32_t value = descriptor.check_defaults[i] != 0 ? 1 : 0;
        controls_.push_back({ControlInfo::Kind::Check, i, ShiftJisToUtf8(descriptor.check_labels[i]), value, 0, 1});
        checks_.push_back(value);
    }
    services_.IsFilterActive = &FilterHost::IsFilterActive;
    services_.ExecMultiThread = &FilterHost::ExecMultiThread;
    instance_.record.track = tracks_.data();
    instance_.record.check = checks_.data();
    instance_.record.services = &services_;
    instance_.owner = this;
}

FilterHost::~FilterHost() {
    if (!exited_) SendExit();
}

int FRAME_CDECL FilterHost::IsFilterActive(FilterInstance* instance) {
    return reinterpret_cast<Instance*>(instance)->owner->active_ ? 1 : 0;
}

void FilterHost::SetThreadCount(int thread_count) {
    if (thread_count == pool_->size()) return;
    auto pool = std::make_unique<ThreadPool>(thread_count, thread_start_);
    pool_ = std::move(pool);
}

int FRAME_CDECL FilterHost::ExecMultiThread(WorkerFn worker, void* param1, void* param2) {
    FilterHost* host = t_calling_host;
    if (host == nullptr || worker == nullptr) return 0;
    host->pool_->Run(worker, param1, param2);
    return 1;
}

void FilterHost::NotifySettingsChanged() {
    if (descriptor_.on_settings_changed == nullptr) return;
    CallbackScope scope(this);
    descriptor_.on_settings_changed(&instance_.record, nullptr);
}

void FilterHost::SetTrack(int index, int32_t value) {
    if (index < 0 || index >= descriptor_.track_count)
        throw HostError(name_ + " has no track bar " + std::to_string(index));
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
    const ControlInfo& control = controls_[static_cast<size_t>(descriptor_.track_count + index)];
    if (value != 0 && value != 1)
        throw HostError("value " + std::to_string(value) + " for \"" + control.label + "\" must be 0 or 1");
    if ((descriptor_.flag & kFlagRadioChecks) != 0) {
        // A radio group: the chosen box is on and every other one off. Turning
        // a box off selects the next one, so that exactly one stays on.
        const size_t count = checks_.size();
        const size_t chosen = value != 0 ? static_cast<size_t>(index) : (static_cast<size_t>(index) + 1) % count;
        for (size_t i = 0; i < count; ++i) checks_[i] = i == chosen ? 1 : 0;
    } else {
        checks_[static_cast<size_t>(index)] = value;
    }
    NotifySettingsChanged();
}

void FilterHost::SetActive(bool active) {
    active_ = active;
    if (descriptor_.on_host_message == nullptr) return;
    CallbackScope scope(this);
    descriptor_.on_host_message(nullptr, HostMsgActiveChanged, 0, 0, nullptr, &instance_.record);
}

void FilterHost::SendExit() {
    exited_ = true;
    if (descriptor_.on_host_message == nullptr) return;
    CallbackScope scope(this);
    descriptor_.on_host_message(nullptr, HostMsgExit, 0, 0, nullptr, &instance_.record);
}

void FilterHost::ReserveScratch(int32_t width, int32_t height, int32_t pitch) {
    if (scratch_.width() != width || scratch_.height() != height || scratch_.pitch() != pitch)
        scratch_ = YcImage(width, height, pitch);
}

void FilterHost::ProcessFrame(YcImage& image) {
    if (descriptor_.process_frame == nullptr) throw HostError(name_ + " has no frame callback");
    ReserveScratch(image.width(), image.height(), image.pitch());

    FrameInfo frame{};
    frame.edit = image.data();
    frame.scratch = scratch_.data();
    frame.width = image.width();
    frame.height = image.height();
    frame.pitch = image.pitch();
    int result;
    {
        CallbackScope scope(this);
        result = descriptor_.process_frame(&instance_.record, &frame);
    }
    if (result == 0)
        throw HostError(name_ + " could not filter a " + std::to_string(frame.width) + "x" +
                        std::to_string(frame.height) + " frame (the plug-in is out of memory)");
    if (frame.edit == scratch_.data() && frame.scratch == image.data()) {
        image.swap(scratch_);
    } else if (frame.edit != image.data()) {
        throw HostError(name_ + " handed back an image the host does not own");
    }
}

}  // namespace yc
