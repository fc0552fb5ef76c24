#include "tessolve/denoiser.h"

#include "tessolve/block_worker.h"
#include "tessolve/controls.h"
#include "tessolve/shift_pass.h"
#include "tessolve/shift_table.h"

namespace tessolve {

DenoiserSettings SettingsFromInstance(const FilterInstance& instance) {
    return DenoiserSettings{
        .shrink = {.mode = instance.track[kMode],
                   .threshold = instance.track[kThreshold],
                   .strength = instance.track[kStrength]},
        .shifts = instance.track[kShifts],
        .use_wht = instance.check[kUseWht],
    };
}

DenoiserState NewDenoiserState() {
    return DenoiserState{
        .table = {.entries = nullptr, .bytes = kShrinkTableEntries * sizeof(int32_t)},
        .built = {},
        .kernels = BlockKernelVariants().fastest(),
    };
}

void BuildTable(DenoiserState* state, const DenoiserSettings& settings) {
    BuildShrinkTableInto(settings.shrink, state->table.entries);
    state->built = settings.shrink;
}

int FilterFrame(const DenoiserState& state, const DenoiserSettings& settings, FrameInfo* frame,
                pluginkit::Executor exec) {
    const int32_t n = settings.shifts;
    ShiftPassInfo pass = {
        .shift_index = 0,
        .weight = ShiftWeight(n),
        .use_wht = static_cast<uint8_t>(settings.use_wht != 0 ? 1 : 0),
        .shrink = ShrinkLookupOf(state.table.entries + kShrinkTableReach, state.built),
        .kernels = &state.kernels,
    };

    // Every pass reads the untouched source in the edit image and adds its
    // weighted result into the scratch image, which the first pass clears
    // row by row as its threads reach the rows.
    for (int32_t k = 0; k < n; ++k) {
        pass.shift_index = k;
        pass.clear_rows = static_cast<uint8_t>(k == 0 ? 1 : 0);
        pass.next_chunk.store(0, std::memory_order_relaxed);
        pluginkit::Execute(exec, BlockWorker, frame, &pass);
    }

    // The host takes the frame from the edit image.
    PixelYC* const accumulated = frame->scratch;
    frame->scratch = frame->edit;
    frame->edit = accumulated;
    return 1;
}

}  // namespace tessolve
