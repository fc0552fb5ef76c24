/*
 * Builds a contact sheet in stages, each needing the output of the one before. ResolveSweeps
 * checks the swept controls and turns them into axes. CheckedCrop or DetailedCrop picks a
 * rectangle, and CopyCrop copies it out. PlanSheet uses the axes and the crop size to fix every
 * cell's position, values and label lines in a SheetLayout. DrawSheet then filters the crop
 * through the host once per filtered cell and paints pictures and labels. It expects the same axes
 * PlanSheet saw, because each cell's values are stored in axis order.
 */
#include "tools/contact_sheet.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "tools/bitmap_font.h"
#include "tools/filter_catalog.h"
#include "tools/frame_limits.h"

namespace yc {

namespace {

// Formats a size as "WxH", for example "640x480", for the error messages below.
std::string SizeText(int32_t width, int32_t height) { return std::to_string(width) + "x" + std::to_string(height); }

// Greedy word wrap on single spaces. Each word joins the last line if the joined text, measured by
// TextWidth at `scale`, is at most `width` pixels; otherwise it starts a new line. An empty text
// gives no lines.
std::vector<std::string> Wrap(const std::string& text, int32_t width, int scale) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        // The first word always opens a line, however wide it is. A word wider than `width` gets a
        // line of its own, and DrawSheet cuts it at the cell edge.
        if (!lines.empty() && TextWidth(lines.back() + " " + word, scale) <= width)
            lines.back() += " " + word;
        else
            lines.push_back(std::move(word));
        // Steps past the space. After the last word, end is text.size(), so start becomes size + 1
        // and the loop stops.
        start = end + 1;
    }
    return lines;
}

// The sheet's background colour and label colour as PixelYC values; DrawSheet paints every pixel
// first with the one, then label pixels with the other.
constexpr PixelYC kBackground{0, 0, 0};
constexpr PixelYC kInk{4096, 0, 0};

}  // namespace

// Turns the sweeps into axes in the order given, so the first sweep becomes axes[0], which
// PlanSheet spreads across the columns. Every check throws before the axis is added, so a failure
// returns nothing partial.
std::vector<SweepAxis> ResolveSweeps(const FilterHost& host, const std::vector<CliOptions::Sweep>& sweeps) {
    std::vector<SweepAxis> axes;
    int64_t combinations = 1;
    for (const CliOptions::Sweep& sweep : sweeps) {
        const ControlInfo& control = FindControl(host, sweep.key);
        // Duplicates are compared by control kind and index, not by key text. This catches two
        // different keys that resolve to the same control.
        for (const SweepAxis& axis : axes)
            if (axis.control.kind == control.kind && axis.control.index == control.index)
                throw std::runtime_error("--sweep " + sweep.key + " names the same control as --sweep " + axis.name);
        // Each swept value must lie in the control's inclusive range minimum..maximum.
        for (const int32_t value : sweep.values)
            if (value < control.minimum || value > control.maximum)
                throw std::runtime_error("--sweep " + sweep.key + ": " + std::to_string(value) +
                                         " is outside the control's range " + std::to_string(control.minimum) + ".." +
                                         std::to_string(control.maximum));
        // The label name falls back to "track:N" or "check:N" when ControlAlias gives an empty
        // alias.
        std::string name = ControlAlias(host.name(), control);
        if (name.empty())
            name = (control.kind == ControlInfo::Kind::Track ? "track:" : "check:") + std::to_string(control.index);
        // The running product of value counts is checked after each sweep. For example, sweeps of
        // 8 and 9 values reach 72, which is over the limit of 64, so the second sweep throws.
        combinations *= static_cast<int64_t>(sweep.values.size());
        if (combinations > kMaxSheetCombinations)
            throw std::runtime_error("--sweep gives more than " + std::to_string(kMaxSheetCombinations) +
                                     " combinations: sweep fewer values");
        axes.push_back(SweepAxis{control, std::move(name), sweep.values});
    }
    return axes;
}

CropRect CheckedCrop(const CliOptions::Crop& crop, int32_t width, int32_t height) {
    // Widening to int64_t keeps x + width from overflowing int32_t. For example, a 256x256 crop at
    // 400,0 on a 640x480 picture reaches x = 656 and throws.
    if (int64_t{crop.x} + crop.width > width || int64_t{crop.y} + crop.height > height)
        throw std::runtime_error("--crop " + SizeText(crop.width, crop.height) + "+" + std::to_string(crop.x) + "+" +
                                 std::to_string(crop.y) + " reaches outside the " + SizeText(width, height) +
                                 " picture");
    return CropRect{crop.x, crop.y, crop.width, crop.height};
}

// Finds the most detailed window of side min(picture side, kDefaultCropSide). It builds a
// summed-area table in which sums[(y+1)*stride + x+1] holds the gradient total over rows 0..y and
// columns 0..x. Each candidate window is then scored in constant time.
CropRect DetailedCrop(const YcImage& picture) {
    const int32_t width = picture.width();
    const int32_t height = picture.height();
    // The window starts at 0,0. When it covers the whole picture, that is the only position the
    // search tries.
    CropRect crop{0, 0, std::min(width, kDefaultCropSide), std::min(height, kDefaultCropSide)};
    // Summed-area table of |dY/dx| + |dY/dy|, one row and column of zeros first.
    const size_t stride = static_cast<size_t>(width) + 1;
    std::vector<int64_t> sums(stride * (static_cast<size_t>(height) + 1), 0);
    for (int32_t y = 0; y < height; ++y) {
        const PixelYC* row = picture.row(y);
        // On the last row and column the neighbour is the pixel itself, which adds zero, so no
        // bounds case is needed.
        const PixelYC* below = picture.row(std::min(y + 1, height - 1));
        int64_t running = 0;
        for (int32_t x = 0; x < width; ++x) {
            // running is this row's gradient total up to x. Adding the table entry from the row
            // above turns row totals into rectangle totals.
            running += std::abs(row[std::min(x + 1, width - 1)].y - row[x].y) + std::abs(below[x].y - row[x].y);
            sums[(static_cast<size_t>(y) + 1) * stride + static_cast<size_t>(x) + 1] =
                sums[static_cast<size_t>(y) * stride + static_cast<size_t>(x) + 1] + running;
        }
    }
    // Inclusion–exclusion over the four corners gives the window's total. For a 256-wide window at
    // x = 8, x0 = 8 and x1 = 264, both indices into the padded table.
    auto energy = [&](int32_t x, int32_t y) {
        const size_t x0 = static_cast<size_t>(x), y0 = static_cast<size_t>(y);
        const size_t x1 = x0 + static_cast<size_t>(crop.width), y1 = y0 + static_cast<size_t>(crop.height);
        return sums[y1 * stride + x1] - sums[y0 * stride + x1] - sums[y1 * stride + x0] + sums[y0 * stride + x0];
    };
    // best starts below zero, so the first window (energy ≥ 0) is always taken. Because the test
    // is strictly greater, ties keep the earliest window in row-major order.
    int64_t best = -1;
    // Positions step by 8. A window touching the right or bottom edge is tried only when the
    // leftover (width - crop.width, or the height equivalent) is a multiple of 8.
    for (int32_t y = 0; y <= height - crop.height; y += 8)
        for (int32_t x = 0; x <= width - crop.width; x += 8)
            if (const int64_t e = energy(x, y); e > best) {
                best = e;
                crop.x = x;
                crop.y = y;
            }
    return crop;
}

YcImage CopyCrop(const YcImage& picture, const CropRect& crop) {
    // Copied row by row because the copy uses DefaultPitch while the picture has its own pitch.
    // The crop must lie inside the picture, which CheckedCrop and DetailedCrop both ensure.
    YcImage copy(crop.width, crop.height, DefaultPitch(crop.width));
    for (int32_t y = 0; y < crop.height; ++y) std::copy_n(picture.row(crop.y + y) + crop.x, crop.width, copy.row(y));
    return copy;
}

// Columns are the source plus one per value of the first axis. Rows are the product of the other
// axes' value counts, which is 1 when there are zero or one axes. For example, axes of 3, 2 and 2
// values give 4 columns, 4 rows and 16 cells.
SheetLayout PlanSheet(const std::vector<SweepAxis>& axes, int32_t crop_width, int32_t crop_height) {
    SheetLayout layout;
    layout.crop_width = crop_width;
    layout.crop_height = crop_height;
    layout.scale = crop_width >= 512 ? 2 : 1;
    layout.columns = 1 + static_cast<int>(axes.empty() ? 0 : axes[0].values.size());
    layout.rows = 1;
    for (size_t i = 1; i < axes.size(); ++i) layout.rows *= static_cast<int>(axes[i].values.size());
    size_t lines = 1;
    for (int row = 0; row < layout.rows; ++row) {
        for (int column = 0; column < layout.columns; ++column) {
            SheetCell cell;
            cell.source = column == 0;
            if (cell.source) {
                cell.label_lines = {"source"};
            } else {
                // Mixed radix, the first axis fastest.
                int index = (column - 1) + (layout.columns - 1) * row;
                std::string text;
                for (const SweepAxis& axis : axes) {
                    const int count = static_cast<int>(axis.values.size());
                    cell.values.push_back(axis.values[static_cast<size_t>(index % count)]);
                    index /= count;
                    if (!text.empty()) text += ' ';
                    text.append(axis.name).append("=").append(std::to_string(cell.values.back()));
                }
                cell.label_lines = Wrap(text, crop_width, layout.scale);
            }
            // The tallest label sets one strip height for every cell, so all pictures in a row
            // start at the same y.
            lines = std::max(lines, cell.label_lines.size());
            layout.cells.push_back(std::move(cell));
        }
    }
    // Each label line takes 9 font pixels, plus 2 above the first, all times the scale. Three
    // lines at scale 2 give (2 + 27) * 2 = 58. LabelLineY uses the same spacing.
    layout.label_height = static_cast<int32_t>(2 + 9 * lines) * layout.scale;
    // The sheet size is computed in int64_t and checked by CheckFrameSize before it is narrowed to
    // int32_t.
    const int64_t width = kSheetMargin + int64_t{layout.columns} * (crop_width + kSheetMargin);
    const int64_t height = kSheetMargin + int64_t{layout.rows} * (layout.label_height + crop_height + kSheetMargin);
    CheckFrameSize(width, height, "the contact sheet");
    layout.width = static_cast<int32_t>(width);
    layout.height = static_cast<int32_t>(height);
    // Positions are set once the strip height is known. Cells are in reading order, so cell i sits
    // at column i % columns, row i / columns.
    for (size_t i = 0; i < layout.cells.size(); ++i) {
        SheetCell& cell = layout.cells[i];
        const int32_t column = static_cast<int32_t>(i % static_cast<size_t>(layout.columns));
        const int32_t row = static_cast<int32_t>(i / static_cast<size_t>(layout.columns));
        cell.x = kSheetMargin + column * (crop_width + kSheetMargin);
        cell.y = kSheetMargin + row * (layout.label_height + crop_height + kSheetMargin);
        cell.picture_y = cell.y + layout.label_height;
    }
    return layout;
}

int32_t LabelLineY(const SheetLayout& layout, const SheetCell& cell, size_t line) {
    // Must keep the 2 + 9 * line spacing used for label_height in PlanSheet, or labels would
    // overrun their strip.
    return cell.y + (2 + 9 * static_cast<int32_t>(line)) * layout.scale;
}

YcImage DrawSheet(FilterHost& host, const std::vector<SweepAxis>& axes, const SheetLayout& layout,
                  const YcImage& crop) {
    // The sheet's pitch equals its width. Filling the whole sheet with the background first leaves
    // the margins and any uncovered label area black.
    YcImage sheet(layout.width, layout.height, layout.width);
    for (int32_t y = 0; y < layout.height; ++y) std::fill_n(sheet.row(y), layout.width, kBackground);
    for (const SheetCell& cell : layout.cells) {
        YcImage picture = crop;
        // The source cell is drawn unfiltered. Every other cell sets each swept control to its own
        // value in axis order before ProcessFrame.
        if (!cell.source) {
            for (size_t i = 0; i < axes.size(); ++i) {
                const ControlInfo& control = axes[i].control;
                if (control.kind == ControlInfo::Kind::Track)
                    host.SetTrack(control.index, cell.values[i]);
                else
                    host.SetCheck(control.index, cell.values[i]);
            }
            host.ProcessFrame(picture);
        }
        for (int32_t y = 0; y < layout.crop_height; ++y)
            std::copy_n(picture.row(y), layout.crop_width, sheet.row(cell.picture_y + y) + cell.x);
        for (size_t line = 0; line < cell.label_lines.size(); ++line) {
            const TextMask mask = RenderText(cell.label_lines[line], layout.scale);
            const int32_t top = LabelLineY(layout, cell, line);
            // Text wider than the cell is cut at its edge.
            for (int y = 0; y < mask.height; ++y)
                for (int x = 0; x < std::min(mask.width, layout.crop_width); ++x)
                    if (mask.at(x, y)) sheet.row(top + y)[cell.x + x] = kInk;
        }
    }
    return sheet;
}

}  // namespace yc
