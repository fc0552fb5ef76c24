// The OBS source types this module registers: one async video filter per
// built-in filter of ycfilter's catalog, with the filter's controls as
// properties (track bars as sliders over their ranges, check boxes as check
// boxes), its presets and "auto" in a list, and a state per filter instance.
#pragma once

#include <obs-module.h>

#include <string>
#include <vector>

#include "tools/filter_catalog.h"

namespace yc::obs_filter {

// The settings key of the preset list and its value for "auto"; "" means
// the controls as set.
inline constexpr char kPresetKey[] = "preset";
inline constexpr char kAutoPreset[] = "auto";

// The source id of a built-in filter: "ycfilter_" and its name.
std::string SourceId(const BuiltInFilter& filter);

// The records to register, one per built-in filter, alive for the process.
const std::vector<obs_source_info>& FilterSourceTypes();

}  // namespace yc::obs_filter
