/*
 * Drives the tessolve plug-in through FuzzPlugin with its block-kernel variants; the lambda is the
 * frame driver whose results the harness compares with each other and with the plug-in run by the
 * host.
 */
#include "fuzz/plugin_harness.h"
#include "kernel_check/variant_frames.h"
#include "tessolve/plugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return yc::fuzz::FuzzPlugin(*tessolve::GetFilterTable(), data, size, tessolve::BlockKernelVariants(),
                                [](const tessolve::BlockKernels& kernels, const FilterInstance& controls,
                                   FrameInfo* frame, pluginkit::Executor exec) {
                                    // Settings are read from the controls as the host holds them,
                                    // so the driver and the plug-in work from the same values.
                                    return kernel_check::DenoiseFrame(kernels, tessolve::SettingsFromInstance(controls),
                                                                      frame, exec);
                                });
}
