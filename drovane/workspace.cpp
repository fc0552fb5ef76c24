/*
 * Sizes the per-frame planes, lays them out in one growable block, and fills their mirrored
 * margins. PlaceWorkspace records the geometry, then asks the working memory for WorkspaceBytes.
 * It carves the block into a noisy float plane, an int32 sums plane and, optionally, a pilot plane
 * for each of the three channels. Callers write the picture samples and call MirrorColumns on each
 * row, and only then call MirrorRows, which copies whole padded rows.
 */
#include "drovane/workspace.h"

#include <cstring>

namespace drovane {

namespace {

// Rows start 64 bytes apart, so that no two threads share a cache line.
int32_t StrideOf(int32_t width) { return (width + 2 * kMargin + 15) / 16 * 16; }

}  // namespace

size_t WorkspaceBytes(int32_t width, int32_t height, bool with_pilot) {
    const size_t plane =
        static_cast<size_t>(StrideOf(width)) * static_cast<size_t>(height + 2 * kMargin) * sizeof(float);
    // Each channel has a noisy plane and a sums plane, plus a pilot plane when asked: 6 or 9
    // planes. Sums are int32, the same size as float.
    return plane * (with_pilot ? 9 : 6);
}

bool PlaceWorkspace(Workspace* ws, pluginkit::WorkingMemory* memory, int32_t width, int32_t height, bool with_pilot) {
    ws->width = width;
    ws->height = height;
    ws->stride = StrideOf(width);
    ws->rows = height + 2 * kMargin;
    // This must equal WorkspaceBytes's per-plane size, because the carving loop below advances by
    // it.
    const size_t plane = static_cast<size_t>(ws->stride) * static_cast<size_t>(ws->rows) * sizeof(float);
    void* block = pluginkit::EnsureWorkingMemory(memory, WorkspaceBytes(width, height, with_pilot));
    if (block == nullptr) return false;
    auto* next = static_cast<unsigned char*>(block);
    for (int p = 0; p < 3; ++p) {
        ws->noisy[p] = reinterpret_cast<float*>(next);
        next += plane;
        ws->sums[p] = reinterpret_cast<int32_t*>(next);
        next += plane;
        ws->pilot[p] = nullptr;
        if (with_pilot) {
            ws->pilot[p] = reinterpret_cast<float*>(next);
            next += plane;
        }
    }
    return true;
}

int32_t Reflect(int32_t i, int32_t n) {
    const int32_t period = 2 * n;
    int32_t m = i % period;
    if (m < 0) m += period;
    // Example with n = 4: i = -1 gives m = 7, then 8 - 1 - 7 = 0. i = 4 gives 3, and i = 9 gives m
    // = 1.
    return m < n ? m : period - 1 - m;
}

void MirrorColumns(float* row, int32_t width) {
    for (int32_t x = -kMargin; x < 0; ++x) row[x] = row[Reflect(x, width)];
    for (int32_t x = width; x < width + kMargin; ++x) row[x] = row[Reflect(x, width)];
}

void MirrorRows(const Workspace& ws, float* plane) {
    const size_t bytes = static_cast<size_t>(ws.stride) * sizeof(float);
    // Each copy spans the full stride starting at x = -kMargin, so the source rows' side margins
    // must already be mirrored.
    for (int32_t y = -kMargin; y < 0; ++y)
        std::memcpy(plane + OffsetOf(ws, -kMargin, y), plane + OffsetOf(ws, -kMargin, Reflect(y, ws.height)), bytes);
    for (int32_t y = ws.height; y < ws.height + kMargin; ++y)
        std::memcpy(plane + OffsetOf(ws, -kMargin, y), plane + OffsetOf(ws, -kMargin, Reflect(y, ws.height)), bytes);
}

}  // namespace drovane
