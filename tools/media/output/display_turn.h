// Turning pictures upright as the source's display matrix says (a phone
// held upright records its pictures on their side), for outputs that
// cannot carry the matrix: the pictures themselves are turned, after the
// filter, which works on them as they are stored. Turns by quarter turns
// and mirrorings only; they move whole pixels, so nothing is resampled.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/yc_image.h"
#include "tools/media/ffmpeg/stream_info.h"
#include "tools/media/output/output_plan.h"

namespace yc {

// Where a stored pixel goes on display: x' = a x + c y, y' = b x + d y, each
// coefficient -1, 0 or 1, then shifted back into the picture. The display
// matrix's own form (FFmpeg's: (x' y') = (x y) [a b; c d]) with y down.
struct DisplayTurn {
    int a = 1, b = 0, c = 0, d = 1;
    bool upright() const { return a == 1 && b == 0 && c == 0 && d == 1; }
    bool swaps_sides() const { return a == 0; }
};

// What the source's display matrix asks for: nothing (no matrix, or one
// that leaves the pictures as stored), a turn, or, for an angle that is not
// a quarter turn, nothing with `odd_angle` set to a note saying so.
struct DisplayRequest {
    std::optional<DisplayTurn> turn;
    std::string odd_angle;
};
DisplayRequest DisplayTurnOf(const StreamInfo& source);

// Whether the output stores the display matrix itself: MP4 and QuickTime do;
// Matroska does not (FFmpeg's muxer drops it), nor do pictures, raw frames
// or a side-by-side comparison.
bool OutputCarriesDisplayMatrix(const OutputPlan& plan, bool compare);

// The picture (and its alpha, width * height codes or empty) as displayed.
YcImage Turned(const YcImage& image, DisplayTurn turn);
std::vector<uint16_t> Turned(const std::vector<uint16_t>& alpha, int width, int height, DisplayTurn turn);

}  // namespace yc
