/*
 * Drives one frame of the denoiser from the host's control values. SettingsFromInstance reads the
 * controls, and BuildTable turns them into per-pass constants stored in the state's lookup table.
 * FilterFrame reads those constants back from the table and runs the frame steps through the
 * executor in a fixed order: load, the thresholding pass over every phase, then optionally pilot
 * and the Wiener pass, and finally store. Each step resets the shared job counter, and the first
 * step that fails stops the chain.
 */
#include "drovane/denoiser.h"

#include <cstring>

#include "drovane/controls.h"
#include "drovane/frame_steps.h"
#include "drovane/transform_constants.h"
#include "drovane/workspace.h"
#include "frame/fp_mode.h"

namespace drovane {

namespace {

// Host units per 8-bit level.
constexpr double kUnitsPerLevel = 4096.0 / 255.0;

// Runs every phase of one pass; false when the executor could not run one.
bool RunPass(StepJob* job, const ShiftPhase* phases, int32_t phase_count, FrameInfo* frame, pluginkit::Executor exec) {
    // Every phase resets the chunk counter; otherwise the workers' fetch_add would start past the
    // end and the phase would do nothing.
    for (int32_t i = 0; i < phase_count; ++i) {
        job->phase = phases[i];
        job->next_chunk.store(0, std::memory_order_relaxed);
        if (pluginkit::Execute(exec, PassWorker, frame, job) == 0) return false;
    }
    return true;
}

bool RunStep(StepJob* job, WorkerFn worker, FrameInfo* frame, pluginkit::Executor exec) {
    job->next_chunk.store(0, std::memory_order_relaxed);
    return pluginkit::Execute(exec, worker, frame, job) != 0;
}

}  // namespace

DenoiserSettings SettingsFromInstance(const FilterInstance& instance) {
    return DenoiserSettings{
        .sigma = instance.track[kSigma],
        .shifts = instance.track[kShifts],
        .threshold = instance.track[kThreshold],
        .wiener = instance.check[kWiener],
    };
}

ShrinkConstants ShrinkConstantsOf(const DenoiserSettings& settings) {
    // Example sigma 50: 5 levels times 4096 / 255 is about 80.31 units; threshold 28 gives 224.9
    // and sigma2 about 6450.
    const double sigma = settings.sigma / 10.0 * kUnitsPerLevel;
    return ShrinkConstants{static_cast<float>(settings.threshold / 10.0 * sigma), static_cast<float>(sigma * sigma)};
}

DenoiserState NewDenoiserState() {
    // entries stays null here, but BuildTable copies into it, so it must point to allocated
    // storage before BuildTable runs.
    return DenoiserState{
        .table = {.entries = nullptr, .bytes = sizeof(ShrinkConstants)},
        .kernels = BlockKernelVariants().fastest(),
    };
}

void BuildTable(DenoiserState* state, const DenoiserSettings& settings) {
    // The host's thread may round in another mode; the constants must not.
    const pluginkit::FpState caller = pluginkit::EnterDefaultFpMode();
    const ShrinkConstants constants = ShrinkConstantsOf(settings);
    pluginkit::RestoreFpMode(caller);
    // The mode is already restored because memcpy does no rounding.
    std::memcpy(state->table.entries, &constants, sizeof(constants));
}

int FilterFrame(DenoiserState& state, const DenoiserSettings& settings, FrameInfo* frame, pluginkit::Executor exec) {
    // A zero sigma or an empty frame returns 1 with the frame unchanged.
    if (settings.sigma <= 0 || frame->width <= 0 || frame->height <= 0) return 1;
    ShrinkConstants constants;
    std::memcpy(&constants, state.table.entries, sizeof(constants));
    // Clamps shifts to 1..kMaxShifts.
    const int32_t shifts = settings.shifts < 1 ? 1 : (settings.shifts > kMaxShifts ? kMaxShifts : settings.shifts);
    const bool wiener = settings.wiener != 0;

    Workspace ws;
    if (!PlaceWorkspace(&ws, &state.table.working, frame->width, frame->height, wiener)) return 0;
    ShiftPhase phases[8];
    const int32_t phase_count = PhasesOf(shifts, phases);
    StepJob job;
    job.ws = &ws;
    job.kernels = &state.kernels;
    job.phase = phases[0];
    job.wiener = 0;
    job.threshold = constants.threshold;
    job.sigma2 = constants.sigma2;
    // Each sample's sum is divided by kSumScale times the number of shifted grids.
    job.divisor = kSumScale * static_cast<float>(shifts);

    // The edit image is read only by the first step and written only by the
    // last, so a step the executor could not run leaves the frame untouched.
    bool ran = RunStep(&job, LoadWorker, frame, exec);
    if (ran) {
        // The top and bottom margins need every picture row loaded, so they are mirrored only
        // after the whole step.
        for (int p = 0; p < 3; ++p) MirrorRows(ws, ws.noisy[p]);
        ran = RunPass(&job, phases, phase_count, frame, exec);
    }
    if (ran && wiener) {
        ran = RunStep(&job, PilotWorker, frame, exec);
        if (ran) {
            for (int p = 0; p < 3; ++p) MirrorRows(ws, ws.pilot[p]);
            // From here PassBlockRow uses Wiener shrinkage guided by the pilot, and PilotWorker
            // has already cleared the sums for this pass.
            job.wiener = 1;
            ran = RunPass(&job, phases, phase_count, frame, exec);
        }
    }
    if (ran) ran = RunStep(&job, StoreWorker, frame, exec);
    return ran ? 1 : 0;
}

}  // namespace drovane
