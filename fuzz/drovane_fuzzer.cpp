/*
 * Drives the drovane plug-in through FuzzPlugin with its block-kernel variants; the lambda is the
 * frame driver whose results the harness compares with each other and with the plug-in run by the
 * host.
 */
#include "drovane/plugin.h"
#include "fuzz/plugin_harness.h"
#include "kernel_check/variant_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return yc::fuzz::FuzzPlugin(*drovane::GetFilterTable(), data, size, drovane::BlockKernelVariants(),
                                [](const drovane::BlockKernels& kernels, const FilterInstance& controls,
                                   FrameInfo* frame, pluginkit::Executor exec) {
                                    // Settings are read from the controls as the host holds them,
                                    // so the driver and the plug-in work from the same values.
                                    return kernel_check::DenoiseFrame(kernels, drovane::SettingsFromInstance(controls),
                                                                      frame, exec);
                                });
}
