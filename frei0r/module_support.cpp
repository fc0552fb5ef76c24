#include <exception>

#include "frei0r/module.h"
#include "host/filter_threads.h"

namespace yc::frei0r {

namespace {
thread_local ThreadPool* t_pool = nullptr;
}

ScopedPool::ScopedPool(ThreadPool* pool) : previous_(t_pool) { t_pool = pool; }
ScopedPool::~ScopedPool() { t_pool = previous_; }

int FRAME_CDECL ExecOnScopedPool(WorkerFn worker, void* param1, void* param2) {
    t_pool->Run(worker, param1, param2);
    return 1;
}

std::unique_ptr<ThreadPool> MakePool(int width, int height) {
    try {
        return std::make_unique<ThreadPool>(DefaultFilterThreads(width, height));
    } catch (const std::exception&) {}
    try {
        return std::make_unique<ThreadPool>(1);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace yc::frei0r
