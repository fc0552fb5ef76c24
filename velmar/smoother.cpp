/*
 * Turns the host's controls into settings, makes a state that runs the fastest kernel variant,
 * builds its tables in the default floating-point mode, and drives one frame. FilterFrame
 * optionally builds a blurred guide in two passes. It then runs a horizontal and a vertical pass
 * for each iteration. Each Run finishes before the next starts, and all passes share one
 * PassParams.
 */
#include "velmar/smoother.h"

#include "frame/fp_mode.h"
#include "frame/plugin_heap.h"
#include "velmar/controls.h"
#include "velmar/passes.h"

namespace velmar {

SmootherSettings SettingsFromInstance(const FilterInstance& instance) {
    return SmootherSettings{
        .tables = {.guided = instance.check[kGuided],
                   .strength = instance.track[kStrength],
                   .threshold = instance.track[kThreshold],
                   .radius = instance.track[kRadius],
                   .use_exp = instance.check[kUseExp],
                   .blur = instance.track[kBlur]},
        .iterations = instance.track[kIterations],
    };
}

SmootherState NewSmootherState() {
    return SmootherState{
        .table = {.entries = nullptr, .bytes = kDiffTableEntries * sizeof(int32_t)},
        .spatial_kernel = {},
        .kernels = LineKernelVariants().fastest(),
    };
}

void BuildTable(SmootherState* state, const SmootherSettings& settings) {
    // The tables must not depend on the floating-point mode of the host's thread.
    const pluginkit::FpState caller = pluginkit::EnterDefaultFpMode();
    BuildDiffTablesInto(settings.tables, state->table.entries, state->spatial_kernel);
    pluginkit::RestoreFpMode(caller);
}

namespace {

// One pass over every row: the workers take rows from the counter, starting at the top.
void Run(WorkerFn worker, FrameInfo* frame, PassParams* params, pluginkit::Executor exec) {
    // The previous pass leaves the counter at the frame height, so without this reset TakeRows
    // would hand out no rows.
    params->next_row.store(0);
    pluginkit::Execute(exec, worker, frame, params);
}

}  // namespace

int FilterFrame(const SmootherState& state, const SmootherSettings& settings, FrameInfo* frame,
                pluginkit::Executor exec) {
    const int32_t radius = settings.tables.radius;
    // diff is offset by kDiffTableReach so that signed differences index it directly. spatial is
    // offset by radius so that spatial[l] covers -r..r; with radius 3, spatial[-3] is kernel
    // position 0.
    PassParams params = {
        .guide = nullptr,
        .tables = {.diff = state.table.entries + kDiffTableReach,
                   .spatial = state.spatial_kernel + radius,
                   .radius = radius},
        .kernels = &state.kernels,
        .next_row = 0,
    };
    PixelYC* guide = nullptr;
    if (settings.tables.guided != 0) {
        // Computed in size_t so that width × height cannot wrap.
        const size_t pixels = static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height);
        guide = static_cast<PixelYC*>(pluginkit::HeapAllocate(pixels * sizeof(PixelYC)));
        // Returns before any pass has run, so the frame stays unchanged.
        if (guide == nullptr) return 0;
        params.guide = guide;
        // The pre-blur must run first: the guided passes read the guide it writes.
        Run(GuideBlurH, frame, &params, exec);
        Run(GuideBlurV, frame, &params, exec);
    }

    const WorkerFn pass_h = guide != nullptr ? GuidedPassH : FluxPassH;
    const WorkerFn pass_v = guide != nullptr ? GuidedPassV : FluxPassV;
    for (int32_t i = 0; i < settings.iterations; ++i) {
        Run(pass_h, frame, &params, exec);
        Run(pass_v, frame, &params, exec);
    }

    pluginkit::HeapRelease(guide);
    return 1;
}

}  // namespace velmar
