// The OBS module: registers a video filter for every built-in filter.
#include <obs-module.h>

#include "obs/source_types.h"

OBS_DECLARE_MODULE()

MODULE_EXPORT const char* obs_module_description(void) {
    return "Ostrel and Quadrix: edge-preserving smoothing and block denoising of video sources";
}

bool obs_module_load(void) {
    for (const obs_source_info& info : yc::obs_filter::FilterSourceTypes()) obs_register_source(&info);
    return true;
}
