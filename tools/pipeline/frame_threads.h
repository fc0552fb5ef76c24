// The filter instances that filter several pictures at once (--frame-threads):
// the host the command line set up, and more instances of the same filter,
// each with a state of its own: a built-in filter makes a new one in this
// process, a plug-in library given by path is loaded again from a private
// copy. Every instance sees exactly the host the editor would be: its own
// controls, thread pool and messages, one callback at a time.
#pragma once

#include <functional>
#include <vector>

#include "host/filter_host.h"
#include "tools/filter_catalog.h"
#include "tools/pipeline/frame_pipeline.h"

namespace yc {

// Makes one more instance of the filter, with `threads` threads.
using FilterMaker = std::function<LoadedFilter(int threads)>;

class FrameThreads {
public:
    // `primary` filters on frame thread 0; `count` - 1 more instances are
    // made, each with the primary's control values; every instance, the
    // primary included, runs on `threads_each` threads. Throws
    // std::runtime_error when an instance cannot be made.
    FrameThreads(FilterHost& primary, const FilterMaker& make, int count, int threads_each);
    ~FrameThreads();
    FrameThreads(const FrameThreads&) = delete;
    FrameThreads& operator=(const FrameThreads&) = delete;

    int count() const { return static_cast<int>(extra_.size()) + 1; }
    FilterHost& host(int frame_thread) {
        return frame_thread == 0 ? primary_ : *extra_[static_cast<size_t>(frame_thread - 1)].host;
    }

    // Gives every other instance the primary's control values (after the
    // primary's changed, and before any of them filters again).
    void CopyControlsFromPrimary();

    // For a run that chooses its frame threads on the way: the primary
    // filters alone on `threads_alone` threads until ChooseFrameThreads
    // lets the others in, on the threads each that the constructor gave.
    void StartAlone(int threads_alone);
    bool starts_alone() const { return threads_alone_ > 0; }
    // How many instances filter from now on, from the stage times measured
    // with the primary alone (see FrameThreadsFor); the primary then
    // returns to its share of the threads if the others join.
    int ChooseFrameThreads(const StageTimes& alone);

private:
    FilterHost& primary_;
    std::vector<LoadedFilter> extra_;
    int threads_each_ = 1;
    int threads_alone_ = 0;  // 0: every instance filters from the start
};

// How many pictures to filter at once, up to `most`, given the stage times
// measured with one instance on `threads` threads: all of them where the
// filter is clearly the slowest stage (kFilterBound times the next) and the
// process kept fewer than kBusyShare of those threads busy (a filter that
// scales well over its threads gains nothing from sharing them out, and
// loses what each instance's own start costs), else one.
constexpr double kFilterBound = 1.5;
constexpr double kBusyShare = 0.8;
int FrameThreadsFor(const StageTimes& alone, int most, int threads);

// How the filter stage comes by its settings.
enum class StageSettings {
    AsSet,             // the controls as they are (a named preset, or one chosen before the run)
    ChosenFromStream,  // --preset auto decided on the first pictures with content
    Untouched,         // --preset auto found the source clean before the run: nothing is filtered
};

// The filter stage over `threads`: each picture filtered in place by its
// frame thread's instance. With ChosenFromStream the preset is chosen by
// the noise of the first picture with content (black and near-constant ones
// before it pass unfiltered; `apply_settings`, the --set options, runs
// again after the choice) and given to every instance before any of them
// filters; a clean source passes through unfiltered.
FilterStage FilterStageOver(FrameThreads& threads, StageSettings settings, std::function<void()> apply_settings);

// Sets `to`'s controls to `from`'s values (the same filter).
void CopyControls(const FilterHost& from, FilterHost& to);

}  // namespace yc
