// The steps of one frame, each run by the executor on every thread. The
// threads take chunks of rows from the step's counter, so a thread that
// starts late leaves its rows to the others, and every row of every plane is
// written by one thread only. Sums are integers and every sample's
// arithmetic is its own, so the result does not depend on which thread took
// which chunk.
#pragma once

#include <atomic>
#include <cstdint>

#include "drovane/kernels.h"
#include "drovane/shift_pattern.h"
#include "drovane/workspace.h"
#include "frame/host_contract.h"

namespace drovane {

// The second parameter of every step's worker (the first is the FrameInfo).
struct StepJob {
    const Workspace* ws;
    const BlockKernels* kernels;
    ShiftPhase phase;                    // the pass steps: the shifts of one row offset
    uint8_t wiener;                      // the pass steps: 1 for the second pass
    float threshold;                     // first pass: the hard threshold
    float sigma2;                        // second pass: the noise variance
    float divisor;                       // pilot and result: kSumScale times the number of shifts
    std::atomic<int32_t> next_chunk{0};  // 0 before every step
};

// Converts the frame into the noisy planes (margins left and right
// included) and clears the sums.
void FRAME_CDECL LoadWorker(int thread_index, int thread_count, void* frame, void* job);
// Adds the reconstructions of every block of the phase's grids into the sums.
void FRAME_CDECL PassWorker(int thread_index, int thread_count, void* frame, void* job);
// Turns the sums into the pilot planes (margins left and right included) and
// clears the sums.
void FRAME_CDECL PilotWorker(int thread_index, int thread_count, void* frame, void* job);
// Writes the result from the sums into the frame's edit image.
void FRAME_CDECL StoreWorker(int thread_index, int thread_count, void* frame, void* job);

}  // namespace drovane
