#include "kernel_check/pool_exec.h"

#include <cstdio>
#include <cstdlib>

namespace kernel_check {

namespace {
thread_local PoolExec* t_current = nullptr;
}  // namespace

PoolExec::PoolExec(int threads) : pool_(threads), outer_(t_current) { t_current = this; }

PoolExec::~PoolExec() { t_current = outer_; }

int FRAME_CDECL PoolExec::Exec(WorkerFn worker, void* param1, void* param2) {
    // The caller is plug-in code, which no exception may cross.
    if (t_current == nullptr) {
        std::fputs("ExecMultiThread called on a thread without a PoolExec\n", stderr);
        std::abort();
    }
    t_current->pool_.Run(worker, param1, param2);
    return 1;
}

}  // namespace kernel_check
