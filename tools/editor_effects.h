// The built-in filters' frei0r modules described to video editors: Kdenlive's
// effect descriptions and presets, Shotcut's filter metadata and panels,
// written from the control tables and the presets so that every built-in
// filter with a frei0r module gets them without a hand-kept copy.
//
// Editors show a track bar as its own integer range while the module takes
// the frei0r double (value - min) / (max - min) (host/frei0r_parameters.h):
// Kdenlive as a list of the values, each standing for its double; Shotcut as
// a slider through the panel's own arithmetic.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/filter_catalog.h"

namespace yc {

// A file to write: its path relative to the output directory, and its text.
struct EditorFile {
    std::string path;
    std::string text;
};

// The MLT service that runs the filter's frei0r module: "frei0r.velmar".
std::string Frei0rService(const BuiltInFilter& filter);

// How a control is shown in editors: "Iterations", "N shift", "Use exp".
std::string DisplayName(const pluginkit::Control& control);

// The frei0r double as editors write it: the shortest text that reads back
// as the same double.
std::string DoubleText(double value);

// A double as Kdenlive writes it, six significant digits ("%g"): a list
// entry is selected only when its text is that of the stored value. Six
// digits keep every value of a range up to 100000 steps.
std::string KdenliveNumber(double value);

// The effect's name in Kdenlive: "Ostrel Smoothing Denoiser" (Kdenlive's
// search looks at names and ids only).
std::string KdenliveName(const BuiltInFilter& filter);

// kdenlive/effects/frei0r_NAME.xml: the effect.
std::string KdenliveEffect(const BuiltInFilter& filter);

// Kdenlive files its effects under the categories of one file,
// kdenlive/kdenliveeffectscategory.rc, the first found in the data
// directories (so a copy in /usr/local/share or ~/.local/share replaces
// Debian's). This is `categories` (such a file) with the built-in filters'
// effects added to the group that holds Kdenlive's own frei0r denoiser;
// effects already there are not added again. Throws std::runtime_error when
// no group holds it.
inline constexpr std::string_view kKdenliveDenoiserGroupMember = "frei0r.hqdn3d";
std::string WithKdenliveCategory(std::string_view categories);

// kdenlive/effects/presets/frei0r.NAME.json: the filter's presets in the
// format of Kdenlive's saved effect presets.
std::string KdenlivePresets(const BuiltInFilter& filter);

// shotcut/filters/ycfilter_NAME/meta.qml and ui.qml.
std::string ShotcutMeta(const BuiltInFilter& filter);
std::string ShotcutPanel(const BuiltInFilter& filter);

// Every file for every built-in filter.
std::vector<EditorFile> EditorFiles();

}  // namespace yc
