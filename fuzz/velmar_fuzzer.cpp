/*
 * Drives the velmar plug-in through FuzzPlugin with its line-kernel variants; the lambda is the
 * frame driver whose results the harness compares with each other and with the plug-in run by the
 * host.
 */
#include "fuzz/plugin_harness.h"
#include "kernel_check/variant_frames.h"
#include "velmar/plugin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return yc::fuzz::FuzzPlugin(*velmar::GetFilterTable(), data, size, velmar::LineKernelVariants(),
                                [](const velmar::LineKernels& kernels, const FilterInstance& controls, FrameInfo* frame,
                                   pluginkit::Executor exec) {
                                    // Settings are read from the controls as the host holds them,
                                    // so the driver and the plug-in work from the same values.
                                    return kernel_check::SmoothFrame(kernels, velmar::SettingsFromInstance(controls),
                                                                     frame, exec);
                                });
}
