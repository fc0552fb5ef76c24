// The threads of one run, decided in one place from the frame size and the
// command line: how many threads each filter instance has, how many
// instances filter pictures at once, how many pictures each of the two
// colour conversions (to the working image, and for the encoder) works on at
// once and on how many threads, and how many the encoder may start.
// --threads N is the run's budget: the filter instances share it, and no
// conversion and no encoder runs on more (x264 alone would start one and a
// half per core). Without it the budget
// follows the frame size (DefaultFilterThreads) and the encoder chooses its
// own. The filters' results do not depend on any of these counts.
#pragma once

#include <cstdint>

namespace yc {

// Pictures each conversion works on at once, at most.
constexpr int kConversionLanes = 2;
// Frames larger than this convert one picture at a time: a second lane holds
// a working image and a converter's chroma planes of its own (over 80 MB at
// 4K, a tenth of the run's peak into FFV1), for a few percent of speed.
constexpr int64_t kMostPixelsForLanes = 2560 * 1440;

struct ThreadRequest {
    int threads = 0;        // --threads; 0: chosen by the frame size
    int frame_threads = 1;  // --frame-threads: pictures filtered at once; 0: chosen on the way (kAutomaticFrameThreads)
};

// Without --frame-threads, a run whose budget has this many threads or more
// makes this many filter instances, but filters with the first alone (on
// the whole budget) unless the first pictures show the filter as the
// slowest stage (FrameThreadsFor).
constexpr int kAutomaticFrameThreads = 2;

struct ThreadShares {
    int budget = 1;            // the run's threads in all
    int frame_threads = 1;     // filter instances, each filtering a picture of its own
    int filter = 1;            // threads of each filter instance
    int conversion_lanes = 1;  // pictures each colour conversion works on at once
    int conversion = 1;        // threads of each of them, its caller's included
    int encoder = 0;           // the encoder's thread count; 0: its own choice
    // Chosen on the way: until then the first instance filters alone, on
    // `budget` threads.
    bool frame_threads_chosen = false;
};

ThreadShares ShareThreads(const ThreadRequest& request, int64_t width, int64_t height);

}  // namespace yc
