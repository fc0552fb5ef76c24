// Whole frames through each plug-in's frame driver, with the kernels of one
// registry row in a state of their own, as a new instance of the filter
// would run them.
#pragma once

#include "drovane/denoiser.h"
#include "frame/host_contract.h"
#include "tessolve/denoiser.h"
#include "velmar/smoother.h"

namespace kernel_check {

// The frame driver's result, or 0 when the table could not be allocated.
int SmoothFrame(const velmar::LineKernels& kernels, const velmar::SmootherSettings& settings, FrameInfo* frame,
                pluginkit::Executor exec);
int DenoiseFrame(const tessolve::BlockKernels& kernels, const tessolve::DenoiserSettings& settings, FrameInfo* frame,
                 pluginkit::Executor exec);
int DenoiseFrame(const drovane::BlockKernels& kernels, const drovane::DenoiserSettings& settings, FrameInfo* frame,
                 pluginkit::Executor exec);

}  // namespace kernel_check
