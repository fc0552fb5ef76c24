// The smoother's six pixel workers. Each is a thin loop over its thread's
// band of rows that hands whole rows to the line kernels.
#pragma once

#include <cstdint>

#include "frame/host_contract.h"
#include "velmar/line_kernels.h"

namespace velmar {

// Second parameter of every pass of one frame: all that a worker reads
// besides the frame itself.
struct PassParams {
    PixelYC* guide;              // the pre-blurred guide (pitch = width), or null in flux mode
    PassTables tables;           // the state's tables at the frame's radius
    const LineKernels* kernels;  // the variant to run
};

// Rows [begin, end) of thread i of n: floor(h*i/n) up to floor(h*(i+1)/n).
struct RowBand {
    int32_t begin;
    int32_t end;
};
RowBand ThreadBand(int32_t height, int thread_index, int thread_count);

void FRAME_CDECL FluxPassH(int thread_index, int thread_count, void* frame, void* params);
void FRAME_CDECL FluxPassV(int thread_index, int thread_count, void* frame, void* params);
void FRAME_CDECL GuidedPassH(int thread_index, int thread_count, void* frame, void* params);
void FRAME_CDECL GuidedPassV(int thread_index, int thread_count, void* frame, void* params);
// The guide pre-blur: rows of the edit image into the scratch image, then
// columns of the scratch image into params->guide.
void FRAME_CDECL GuideBlurH(int thread_index, int thread_count, void* frame, void* params);
void FRAME_CDECL GuideBlurV(int thread_index, int thread_count, void* frame, void* params);

}  // namespace velmar
