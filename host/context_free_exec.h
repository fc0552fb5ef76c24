// The editor's thread service as a plug-in calls it: a plain function with
// no context, named in the host's service table. To serve several hosts at
// once, each takes a slot of its own; the slot's function knows its number
// and passes the work on to the executor the host put there.
#pragma once

#include "frame/executor.h"
#include "frame/host_contract.h"

namespace yc {

class ContextFreeExec {
public:
    // Takes a free slot serving `executor`. Throws std::runtime_error when
    // every slot is taken (more hosts alive at once than any run needs).
    explicit ContextFreeExec(pluginkit::Executor executor);
    ~ContextFreeExec();
    ContextFreeExec(const ContextFreeExec&) = delete;
    ContextFreeExec& operator=(const ContextFreeExec&) = delete;

    // The function for the service table: runs workers through the executor
    // (0 for a null worker).
    ExecMultiThreadFn function() const;

private:
    size_t slot_;
};

}  // namespace yc
