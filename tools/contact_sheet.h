// Contact sheets: one crop of a picture filtered once per combination of
// control values, laid out as a grid of labelled cells. Each row starts
// with the source crop; the first swept control's values run across, the
// combinations of the others down, in reading order (the first control
// changes fastest). A label strip above each cell names its settings.
#pragma once

#include <string>
#include <vector>

#include "host/filter_host.h"
#include "host/yc_image.h"
#include "tools/cli_options.h"

namespace yc {

inline constexpr int kMaxSheetCombinations = 64;
inline constexpr int kSheetMargin = 6;            // pixels between cells and around them
inline constexpr int32_t kDefaultCropSide = 256;  // the default crop, or the picture if smaller

struct SweepAxis {
    ControlInfo control;
    std::string name;  // shown in labels: the alias, else track:N / check:N
    std::vector<int32_t> values;
};

// Checks each key and value against the host's controls, and the number
// of combinations; throws std::runtime_error in one line naming the fault.
std::vector<SweepAxis> ResolveSweeps(const FilterHost& host, const std::vector<CliOptions::Sweep>& sweeps);

struct CropRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// The crop the user gave, checked against the picture; throws otherwise.
CropRect CheckedCrop(const CliOptions::Crop& crop, int32_t width, int32_t height);
// The window of kDefaultCropSide (or the picture's side) with the most
// luma gradient energy, searched on a grid of 8 pixels; the first wins ties.
CropRect DetailedCrop(const YcImage& picture);
// A copy of the crop at the host's default pitch (DefaultPitch).
YcImage CopyCrop(const YcImage& picture, const CropRect& crop);

struct SheetCell {
    int32_t x = 0;  // the cell's top left corner: its label strip
    int32_t y = 0;
    int32_t picture_y = 0;        // where its picture starts (x is the same)
    bool source = false;          // the unfiltered crop
    std::vector<int32_t> values;  // per axis, for filtered cells
    std::vector<std::string> label_lines;
};

struct SheetLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t crop_width = 0;
    int32_t crop_height = 0;
    int scale = 1;  // of the font
    int32_t label_height = 0;
    int columns = 0;
    int rows = 0;
    std::vector<SheetCell> cells;  // in reading order, the source first in each row
};

// Labels: "KEY=VALUE" per axis joined by spaces, wrapped at spaces to the
// crop's width. The font is drawn at scale 1, or 2 from crops 512 wide.
SheetLayout PlanSheet(const std::vector<SweepAxis>& axes, int32_t crop_width, int32_t crop_height);

// The label lines start 2 * scale below the cell's top, one every 9 * scale.
int32_t LabelLineY(const SheetLayout& layout, const SheetCell& cell, size_t line);

// Filters `crop` once per filtered cell (setting the swept controls; the
// others keep the host's values) and draws the sheet: black background,
// white labels.
YcImage DrawSheet(FilterHost& host, const std::vector<SweepAxis>& axes, const SheetLayout& layout, const YcImage& crop);

}  // namespace yc
