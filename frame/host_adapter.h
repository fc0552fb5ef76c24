// The host editor's view of a filter: the three callbacks over the one state
// of the loaded library. The host runs one instance per library and never
// two callbacks at once, so a single state serves it; the filter's own code
// takes its state as an argument and never reads a global.
#pragma once

#include "frame/executor.h"
#include "frame/host_contract.h"
#include "frame/plugin_traits.h"

namespace pluginkit {

// The editor's thread service as an executor. The service carries no
// context, so the context is the host's own table entry that names it.
inline Executor HostExecutor(FilterInstance* instance) {
    return Executor{[](void* context, WorkerFn worker, void* param1, void* param2) {
                        return (*static_cast<ExecMultiThreadFn*>(context))(worker, param1, param2);
                    },
                    &instance->services->ExecMultiThread};
}

template <PluginTraits T>
class HostAdapter {
public:
    // Returns 0 when memory is missing: the frame is then untouched and the
    // host knows the frame was not filtered.
    static int ProcessFrame(FilterInstance* instance, FrameInfo* frame) {
        return ProcessFrameWith<T>(&state_, *instance, frame, HostExecutor(instance));
    }
    static int OnSettingsChanged(FilterInstance* instance) {
        SettingsChangedWith<T>(&state_, *instance);
        return 1;
    }
    static int OnHostMessage(uint32_t message, FilterInstance* instance) {
        HostMessageWith<T>(&state_, message, instance);
        return 0;
    }
    static const typename T::State& state() { return state_; }

private:
    static inline typename T::State state_ = T::NewState();
};

}  // namespace pluginkit
