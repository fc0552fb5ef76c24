// The smoother's six pixel workers. Each takes rows of the frame from the
// pass's shared counter and hands them to the line kernels.
#pragma once

#include <atomic>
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
    // The first row no thread has taken yet; FilterFrame sets it to 0 before
    // each pass.
    std::atomic<int32_t> next_row;
};

// Rows [begin, end); empty once every row is taken.
struct RowBand {
    int32_t begin;
    int32_t end;
};

// Takes the next rows of a pass of `height` rows from `next_row`: a share of
// what is left that shrinks as the pass goes on (half of it spread over the
// threads), never fewer than `min_rows` while that many are left. Threads
// that come late or run slow so leave their rows to the others, and each
// row goes to exactly one thread.
RowBand TakeRows(std::atomic<int32_t>* next_row, int32_t height, int thread_count, int32_t min_rows);

void FRAME_CDECL FluxPassH(int thread_index, int thread_count, void* frame, void* params);
void FRAME_CDECL FluxPassV(int thread_index, int thread_count, void* frame, void* params);
void FRAME_CDECL GuidedPassH(int thread_index, int thread_count, void* frame, void* params);
void FRAME_CDECL GuidedPassV(int thread_index, int thread_count, void* frame, void* params);
// The guide pre-blur: rows of the edit image into the scratch image, then
// columns of the scratch image into params->guide.
void FRAME_CDECL GuideBlurH(int thread_index, int thread_count, void* frame, void* params);
void FRAME_CDECL GuideBlurV(int thread_index, int thread_count, void* frame, void* params);

}  // namespace velmar
