// ExecMultiThread served by a thread pool, for driving a filter's frame
// function without a host. The service is a plain function, so it finds its
// pool through the calling thread: the latest PoolExec made on it.
#pragma once

#include "frame/host_contract.h"
#include "host/thread_pool.h"

namespace kernel_check {

class PoolExec {
public:
    explicit PoolExec(int threads);
    ~PoolExec();
    PoolExec(const PoolExec&) = delete;
    PoolExec& operator=(const PoolExec&) = delete;

    // Runs every worker on all of this pool's threads; call it on the thread
    // that made the pool.
    static int FRAME_CDECL Exec(WorkerFn worker, void* param1, void* param2);

private:
    yc::ThreadPool pool_;
    PoolExec* outer_;  // the pool this one hides, restored when it goes
};

}  // namespace kernel_check
