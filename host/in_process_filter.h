// A filter hosted inside this process from its traits record, with a state
// of its own: as many as one likes filter side by side, and the frame driver
// runs on the host's pool through an executor, without the editor's
// context-free service.
#pragma once

#include <cstdint>

#include "frame/executor.h"
#include "frame/host_contract.h"
#include "frame/plugin_traits.h"

namespace yc {

class InProcessFilter {
public:
    virtual ~InProcessFilter() = default;
    // The controls and name, as the library's descriptor has them.
    virtual const FilterDescriptor& descriptor() const = 0;
    virtual int ProcessFrame(const FilterInstance& instance, FrameInfo* frame, pluginkit::Executor executor) = 0;
    virtual void SettingsChanged(const FilterInstance& instance) = 0;
    virtual void HostMessage(uint32_t message, FilterInstance* instance) = 0;
};

template <pluginkit::PluginTraits T>
class TraitsFilter final : public InProcessFilter {
public:
    TraitsFilter() = default;
    ~TraitsFilter() override { pluginkit::ReleaseTable(&state_.table); }
    TraitsFilter(const TraitsFilter&) = delete;
    TraitsFilter& operator=(const TraitsFilter&) = delete;

    const FilterDescriptor& descriptor() const override { return kDescriptor; }
    int ProcessFrame(const FilterInstance& instance, FrameInfo* frame, pluginkit::Executor executor) override {
        return pluginkit::ProcessFrameWith<T>(&state_, instance, frame, executor);
    }
    void SettingsChanged(const FilterInstance& instance) override {
        pluginkit::SettingsChangedWith<T>(&state_, instance);
    }
    void HostMessage(uint32_t message, FilterInstance* instance) override {
        pluginkit::HostMessageWith<T>(&state_, message, instance);
    }

private:
    // The callbacks are this object's, so the descriptor names none.
    static constexpr FilterDescriptor kDescriptor = pluginkit::DescriptorOf<T>({nullptr, nullptr, nullptr});
    typename T::State state_ = T::NewState();
};

}  // namespace yc
