// The host's ExecMultiThread service: a persistent pool that runs one worker
// on each of its threads with (index, count, param1, param2) and returns once
// every thread has finished.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "frame/executor.h"
#include "frame/host_contract.h"

namespace yc {

class ThreadPool {
public:
    // Starts a thread running `body`; the pool's `index` (1..count-1) is for
    // the caller's information. Used only while the pool is built, so tests
    // can make a start fail as a system short of threads would.
    using ThreadStarter = std::thread (*)(int index, std::function<void()> body);
    static std::thread StartThread(int, std::function<void()> body) { return std::thread(std::move(body)); }

    // `thread_count` threads in all; the calling thread serves as index 0.
    // `thread_start`, if given, runs first on every thread the pool starts.
    // If a thread cannot be started, those already running are stopped and
    // joined, and std::runtime_error says which one failed and why.
    explicit ThreadPool(int thread_count, void (*thread_start)() = nullptr, ThreadStarter starter = StartThread);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return thread_count_; }
    void Run(WorkerFn worker, void* param1, void* param2);
    // The pool as a filter's executor: workers run here, whichever thread
    // calls it.
    pluginkit::Executor executor() { return pluginkit::Executor{&RunOn, this}; }

private:
    static int RunOn(void* pool, WorkerFn worker, void* param1, void* param2) noexcept;
    void Serve(int index);
    void StopAndJoin();

    int thread_count_;
    std::vector<std::thread> threads_;
    // A thread that has finished its part looks at `generation_` (and the
    // caller at `pending_`) for a few microseconds before it sleeps, as the
    // next call usually comes that soon: it then starts without waiting to
    // be woken. The sleepers are counted, so a call wakes the condition
    // variable only when someone sleeps on it.
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable work_done_;
    std::atomic<uint64_t> generation_{0};
    std::atomic<int> pending_{0};
    int sleeping_workers_ = 0;      // guarded by mutex_
    bool caller_sleeping_ = false;  // guarded by mutex_
    bool stopping_ = false;         // guarded by mutex_
    // Written by Run before it publishes the generation, read after it.
    WorkerFn worker_ = nullptr;
    void* param1_ = nullptr;
    void* param2_ = nullptr;
};

}  // namespace yc
