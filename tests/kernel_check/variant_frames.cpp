/*
 * Runs one frame through a plug-in's frame driver with a given kernel set: each public function
 * makes a fresh state of its plug-in and passes it by value to FilterWith, which installs the
 * kernels, builds the state's lookup table from the settings, filters, and releases the table.
 */
#include "kernel_check/variant_frames.h"

#include "frame/lookup_table.h"

namespace kernel_check {

namespace {

// Builds the state's table, filters, and releases the table again.
template <typename State, typename Kernels, typename Settings>
int FilterWith(State state, const Kernels& kernels, const Settings& settings, FrameInfo* frame,
               pluginkit::Executor exec) {
    state.kernels = kernels;
    // A failed table build returns 0 without filtering or releasing anything.
    if (!pluginkit::EnsureTable(&state, settings)) return 0;
    const int result = FilterFrame(state, settings, frame, exec);
    // Released after every FilterFrame result, success or not.
    pluginkit::ReleaseTable(&state.table);
    return result;
}

}  // namespace

int SmoothFrame(const velmar::LineKernels& kernels, const velmar::SmootherSettings& settings, FrameInfo* frame,
                pluginkit::Executor exec) {
    return FilterWith(velmar::NewSmootherState(), kernels, settings, frame, exec);
}

int DenoiseFrame(const tessolve::BlockKernels& kernels, const tessolve::DenoiserSettings& settings, FrameInfo* frame,
                 pluginkit::Executor exec) {
    return FilterWith(tessolve::NewDenoiserState(), kernels, settings, frame, exec);
}

int DenoiseFrame(const drovane::BlockKernels& kernels, const drovane::DenoiserSettings& settings, FrameInfo* frame,
                 pluginkit::Executor exec) {
    return FilterWith(drovane::NewDenoiserState(), kernels, settings, frame, exec);
}

}  // namespace kernel_check
