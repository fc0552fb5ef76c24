// The host's ExecMultiThread service: a persistent pool that runs one worker
// on each of its threads with (index, count, param1, param2) and returns once
// every thread has finished.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "frame/host_contract.h"

namespace yc {

class ThreadPool {
public:
    // `thread_count` threads in all; the calling thread serves as index 0.
    // `thread_start`, if given, runs first on every thread the pool starts.
    explicit ThreadPool(int thread_count, void (*thread_start)() = nullptr);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const { return thread_count_; }
    void Run(WorkerFn worker, void* param1, void* param2);

private:
    void Serve(int index);

    int thread_count_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable work_done_;
    uint64_t generation_ = 0;
    int pending_ = 0;
    bool stopping_ = false;
    WorkerFn worker_ = nullptr;
    void* param1_ = nullptr;
    void* param2_ = nullptr;
};

}  // namespace yc
