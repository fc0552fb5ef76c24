// A minimal in-process host for driving a plug-in's callbacks directly:
// control arrays, a switchable IsFilterActive, and an ExecMultiThread that
// records every call and runs the worker on real threads.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "frame/host_contract.h"

namespace yc::testing {

// The static callbacks reach the host through current_. Each constructor sets it and any
// destructor clears it, so only one FakeHost may be alive at a time.
class FakeHost {
public:
    FakeHost(std::vector<int32_t> tracks, std::vector<int32_t> checks, int threads = 1)
        : tracks_(std::move(tracks)), checks_(std::move(checks)), threads_(threads) {
        services_.IsFilterActive = &FakeHost::IsActive;
        services_.ExecMultiThread = &FakeHost::Exec;
        // instance_ points into tracks_ and checks_, so those vectors must never be resized.
        // Copying is deleted so that these pointers and current_ keep naming this object.
        instance_.track = tracks_.data();
        instance_.check = checks_.data();
        instance_.services = &services_;
        current_ = this;
    }
    ~FakeHost() { current_ = nullptr; }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    FilterInstance* instance() { return &instance_; }
    int32_t& track(int i) { return tracks_[static_cast<size_t>(i)]; }
    int32_t& check(int i) { return checks_[static_cast<size_t>(i)]; }
    void set_threads(int threads) { threads_ = threads; }
    void set_active(bool active) { active_ = active; }

    struct Call {
        WorkerFn worker;
        void* param1;
        void* param2;
    };
    const std::vector<Call>& calls() const { return calls_; }
    void clear_calls() { calls_.clear(); }

private:
    static int FRAME_CDECL IsActive(FilterInstance*) { return current_->active_ ? 1 : 0; }
    // Records the call, then runs worker with index 0 on the calling thread and indexes 1 to
    // threads_ - 1 on new threads. Every call is told the same count, and Exec joins all threads
    // before returning 1. With threads_ of 1 or less, only index 0 runs.
    static int FRAME_CDECL Exec(WorkerFn worker, void* param1, void* param2) {
        FakeHost& host = *current_;
        host.calls_.push_back({worker, param1, param2});
        std::vector<std::thread> threads;
        for (int i = 1; i < host.threads_; ++i)
            threads.emplace_back([&, i] { worker(i, host.threads_, param1, param2); });
        worker(0, host.threads_, param1, param2);
        for (auto& thread : threads) thread.join();
        return 1;
    }

    static inline FakeHost* current_ = nullptr;
    std::vector<int32_t> tracks_;
    std::vector<int32_t> checks_;
    int threads_;
    bool active_ = true;
    HostServices services_{};
    FilterInstance instance_{};
    std::vector<Call> calls_;
};

}  // namespace yc::testing
