// The planes one frame is denoised in: the noisy opponent-colour planes, the
// pilot planes of the second pass and the integer sums the blocks add into.
// Each has a margin of 8 samples on every side, filled by mirroring the
// picture, so that every shifted grid covers the picture with whole blocks
// and every pixel gets exactly one term per shift.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/working_memory.h"

namespace drovane {

inline constexpr int32_t kMargin = 8;

struct Workspace {
    int32_t width;  // the picture's
    int32_t height;
    int32_t stride;  // elements per row of every plane, at least width + 2 * kMargin
    int32_t rows;    // height + 2 * kMargin
    float* noisy[3];
    float* pilot[3];  // null without the second pass
    int32_t* sums[3];
};

// The bytes of the planes of a width x height picture.
size_t WorkspaceBytes(int32_t width, int32_t height, bool with_pilot);

// Lays the planes out in `memory`, which grows to hold them and keeps them
// for the next frame; false when the plug-in heap cannot supply it. The
// planes hold whatever the last frame left: every step writes what it reads.
bool PlaceWorkspace(Workspace* ws, pluginkit::WorkingMemory* memory, int32_t width, int32_t height, bool with_pilot);

// Element offset of picture pixel (x, y) in any plane.
inline ptrdiff_t OffsetOf(const Workspace& ws, int32_t x, int32_t y) {
    return static_cast<ptrdiff_t>(y + kMargin) * ws.stride + (x + kMargin);
}

// Index i (any integer) reflected into 0..n-1 about the picture's edges,
// each edge sample repeated once: -1 -> 0, n -> n - 1.
int32_t Reflect(int32_t i, int32_t n);

// Fills the left and right margins of one row whose picture samples are in
// place (`row` points at the picture's first sample).
void MirrorColumns(float* row, int32_t width);

// Fills the margin rows above and below the picture from its rows, whose
// margins are already filled.
void MirrorRows(const Workspace& ws, float* plane);

}  // namespace drovane
