#include "host/thread_pool.h"

#include <stdexcept>
#include <string>
#include <system_error>

namespace yc {

ThreadPool::ThreadPool(int thread_count, void (*thread_start)(), ThreadStarter starter) : thread_count_(thread_count) {
    if (thread_count < 1) throw std::invalid_argument("thread count must be at least 1");
    threads_.reserve(static_cast<size_t>(thread_count - 1));
    for (int i = 1; i < thread_count; ++i) {
        try {
            threads_.push_back(starter(i, [this, i, thread_start] {
                if (thread_start != nullptr) thread_start();
                Serve(i);
            }));
        } catch (const std::system_error& error) {
            // The destructor will not run: stop the threads started so far.
            StopAndJoin();
            throw std::runtime_error("cannot start filter thread " + std::to_string(i + 1) + " of " +
                                     std::to_string(thread_count) + ": " + error.code().message());
        } catch (...) {
            StopAndJoin();
            throw;
        }
    }
}

ThreadPool::~ThreadPool() { StopAndJoin(); }

void ThreadPool::StopAndJoin() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (auto& thread : threads_)
        if (thread.joinable()) thread.join();
}

void ThreadPool::Run(WorkerFn worker, void* param1, void* param2) {
    {
        std::lock_guard lock(mutex_);
        worker_ = worker;
        param1_ = param1;
        param2_ = param2;
        pending_ = thread_count_ - 1;
        ++generation_;
    }
    work_ready_.notify_all();
    worker(0, thread_count_, param1, param2);
    std::unique_lock lock(mutex_);
    work_done_.wait(lock, [this] { return pending_ == 0; });
}

void ThreadPool::Serve(int index) {
    uint64_t seen = 0;
    for (;;) {
        WorkerFn worker;
        void* param1;
        void* param2;
        {
            std::unique_lock lock(mutex_);
            work_ready_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            worker = worker_;
            param1 = param1_;
            param2 = param2_;
        }
        worker(index, thread_count_, param1, param2);
        std::lock_guard lock(mutex_);
        if (--pending_ == 0) work_done_.notify_one();
    }
}

}  // namespace yc
