// How a filter's frame driver runs a pixel worker on every thread: a plain
// record of a function and the context it needs. The editor's own service
// carries no context, so the host adapter wraps it; every other caller
// passes its thread pool as the context.
#pragma once

#include "frame/host_contract.h"

namespace pluginkit {

struct Executor {
    // Runs `worker` once on every thread; returns 0 when it could not.
    int (*run)(void* context, WorkerFn worker, void* param1, void* param2);
    void* context;
};

inline int Execute(const Executor& executor, WorkerFn worker, void* param1, void* param2) {
    return executor.run(executor.context, worker, param1, param2);
}

}  // namespace pluginkit
