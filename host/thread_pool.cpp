#include "host/thread_pool.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#define YC_SPIN_PAUSE() _mm_pause()
#else
#define YC_SPIN_PAUSE() std::this_thread::yield()
#endif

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

namespace {

// How long a thread looks for the next step before it sleeps: long enough
// to bridge the gap between two calls of a frame (the caller only sets up
// the next pass), short enough that the pools of a run, the conversions'
// and the filter's, do not take the cores an encoder needs while they wait.
constexpr std::chrono::microseconds kSpin{5};

// Polls `done` until it holds or kSpin has passed; says whether it held.
template <typename Done>
bool SpinUntil(Done done) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (;;) {
        // A pause takes up to some 140 cycles on recent cores: look at the
        // clock about every microsecond.
        for (int i = 0; i < 16; ++i) {
            if (done()) return true;
            YC_SPIN_PAUSE();
        }
        if (std::chrono::steady_clock::now() >= until) return done();
    }
}

}  // namespace

// Plug-ins call it through their executor, from C code: a failure is the
// executor's 0, never an exception.
int ThreadPool::RunOn(void* pool, WorkerFn worker, void* param1, void* param2) noexcept {
    try {
        static_cast<ThreadPool*>(pool)->Run(worker, param1, param2);
        return 1;
    } catch (...) {
        return 0;
    }
}

void ThreadPool::Run(WorkerFn worker, void* param1, void* param2) {
    bool wake;
    {
        std::lock_guard lock(mutex_);
        worker_ = worker;
        param1_ = param1;
        param2_ = param2;
        pending_.store(thread_count_ - 1, std::memory_order_relaxed);
        // Releases the call's parameters to the threads that see it.
        generation_.fetch_add(1, std::memory_order_release);
        wake = sleeping_workers_ > 0;
    }
    if (wake) work_ready_.notify_all();
    worker(0, thread_count_, param1, param2);

    // Acquires what the other threads wrote before they counted down.
    const auto all_done = [this] { return pending_.load(std::memory_order_acquire) == 0; };
    if (SpinUntil(all_done)) return;
    std::unique_lock lock(mutex_);
    caller_sleeping_ = true;
    work_done_.wait(lock, all_done);
    caller_sleeping_ = false;
}

void ThreadPool::Serve(int index) {
    uint64_t seen = 0;
    for (;;) {
        const auto called = [&] { return generation_.load(std::memory_order_acquire) != seen; };
        if (!SpinUntil(called)) {
            std::unique_lock lock(mutex_);
            ++sleeping_workers_;
            work_ready_.wait(lock, [&] { return stopping_ || called(); });
            --sleeping_workers_;
            if (stopping_) return;
        }
        // The next call cannot begin before this thread has counted down, so
        // the parameters stay as they are until then.
        seen = generation_.load(std::memory_order_acquire);
        worker_(index, thread_count_, param1_, param2_);
        if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // The last one: the caller may have stopped spinning. Taking the
            // lock orders this check after its test of pending_.
            std::lock_guard lock(mutex_);
            if (caller_sleeping_) work_done_.notify_one();
        }
    }
}

}  // namespace yc
