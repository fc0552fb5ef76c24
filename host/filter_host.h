// Our host: drives one filter the way the editor does. It keeps the filter's
// current control values, delivers control changes and host messages, runs
// frames through the filter's frame callback and serves its threads from a
// persistent pool. The filter is either a loaded library, reached through its
// descriptor's callbacks and the context-free ExecMultiThread, or a filter
// in this process with a state of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/host_contract.h"
#include "host/context_free_exec.h"
#include "host/in_process_filter.h"
#include "host/thread_pool.h"
#include "host/yc_image.h"

namespace yc {

// A failure reported by the plug-in or a request the host refuses.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ControlInfo {
    enum class Kind { Track, Check };
    Kind kind;
    int index;          // position in the track or check array
    std::string label;  // UTF-8
    int32_t default_value;
    int32_t minimum;  // 0 for check boxes
    int32_t maximum;  // 1 for check boxes
};

class FilterHost {
public:
    // The descriptor must outlive the host (it lives in the loaded library).
    // `thread_start`, if given, runs first on each of the pool's threads.
    FilterHost(const FilterDescriptor& descriptor, int thread_count, void (*thread_start)() = nullptr);
    // Hosts `filter` in this process.
    FilterHost(std::unique_ptr<InProcessFilter> filter, int thread_count);
    // Delivers the exit message, as the editor does when it shuts down.
    ~FilterHost();
    FilterHost(const FilterHost&) = delete;
    FilterHost& operator=(const FilterHost&) = delete;

    const std::string& name() const { return name_; }
    // Serves ExecMultiThread with `thread_count` threads from now on (not
    // during a frame).
    void SetThreadCount(int thread_count);
    // Track bars first, then check boxes, each in declaration order.
    const std::vector<ControlInfo>& controls() const { return controls_; }
    int32_t track(int index) const { return tracks_.at(static_cast<size_t>(index)); }
    int32_t check(int index) const { return checks_.at(static_cast<size_t>(index)); }

    // Change a control and tell the plug-in. A value outside the declared
    // range is refused with HostError and nothing changes. Check boxes of a
    // radio group stay exclusive: exactly one is on.
    void SetTrack(int index, int32_t value);
    void SetCheck(int index, int32_t value);

    // Host messages.
    void SetActive(bool active);
    void SendExit();

    // Runs the frame callback on `image` (the edit image). Afterwards `image`
    // holds the frame the plug-in designates as its result. Throws HostError
    // when the plug-in reports that it could not filter the frame.
    void ProcessFrame(YcImage& image);

    // The scratch image of the latest frame. ReserveScratch makes it ready
    // for frames of the given geometry before the first one runs.
    const YcImage& scratch() const { return scratch_; }
    void ReserveScratch(int32_t width, int32_t height, int32_t pitch);

private:
    struct Instance {
        FilterInstance record;  // first: the plug-in sees only this part
        FilterHost* owner;
    };

    FilterHost(const FilterDescriptor& descriptor, std::unique_ptr<InProcessFilter>&& in_process, int thread_count,
               void (*thread_start)());
    static int FRAME_CDECL IsFilterActive(FilterInstance* instance);
    static int RunOnPool(void* host, WorkerFn worker, void* param1, void* param2);
    void NotifySettingsChanged();
    void DeliverMessage(uint32_t message);

    std::unique_ptr<InProcessFilter> in_process_;  // null for a loaded library
    const FilterDescriptor& descriptor_;
    std::string name_;
    std::vector<ControlInfo> controls_;
    std::vector<int32_t> tracks_;
    std::vector<int32_t> checks_;
    HostServices services_{};
    // The library's ExecMultiThread; none for a filter in this process.
    std::unique_ptr<ContextFreeExec> exec_service_;
    Instance instance_{};
    void (*thread_start_)();
    std::unique_ptr<ThreadPool> pool_;
    YcImage scratch_;
    bool active_ = true;
    bool exited_ = false;
};

}  // namespace yc
