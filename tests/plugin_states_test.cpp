// Independent instances of the filters in one process: each state owns its
// tables and chooses its kernels, and its workers read nothing else, so
// instances with different settings can filter at the same time, each on a
// thread pool of its own, and give exactly what each gives alone.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "drovane/denoiser.h"
#include "host/thread_pool.h"
#include "support/padded_frame.h"
#include "support/random_frame.h"
#include "tessolve/denoiser.h"
#include "velmar/smoother.h"

namespace {

using Settings = std::variant<velmar::SmootherSettings, tessolve::DenoiserSettings, drovane::DenoiserSettings>;

// Pairs a label with settings for one of the three filters; the label reaches gtest through
// PrintTo and appears in each mismatch message.
struct NamedSettings {
    const char* name;
    Settings settings;
};

// Each filter gets two settings that differ in several fields, so one pair case can run two
// instances of the same filter with different tables, which the test requires to give different
// output.
const NamedSettings kVelmarFlux = {
    "velmar flux, radius 2, strength 80",
    velmar::SmootherSettings{
        .tables = {.guided = 0, .strength = 80, .threshold = 60, .radius = 2, .use_exp = 1, .blur = 100},
        .iterations = 2}};
const NamedSettings kVelmarGuided = {
    "velmar guided, radius 5, rational",
    velmar::SmootherSettings{
        .tables = {.guided = 1, .strength = 100, .threshold = 180, .radius = 5, .use_exp = 0, .blur = 40},
        .iterations = 1}};
const NamedSettings kTessolveWht = {
    "tessolve WHT, n_shift 4",
    tessolve::DenoiserSettings{.shrink = {.mode = 1, .threshold = 200, .strength = 50}, .shifts = 4, .use_wht = 1}};
const NamedSettings kTessolveDct = {
    "tessolve DCT, n_shift 9, soft",
    tessolve::DenoiserSettings{.shrink = {.mode = 0, .threshold = 0, .strength = 700}, .shifts = 9, .use_wht = 0}};
const NamedSettings kDrovaneWiener = {
    "drovane sigma 12, n_shift 16, Wiener",
    drovane::DenoiserSettings{.sigma = 120, .shifts = 16, .threshold = 27, .wiener = 1}};
const NamedSettings kDrovaneHard = {"drovane sigma 30, n_shift 5, hard only",
                                    drovane::DenoiserSettings{.sigma = 300, .shifts = 5, .threshold = 35, .wiener = 0}};

// One instance: its state, built from its settings, filtering whole frames.
class Instance {
public:
    // settings_ is initialised before state_ because it is declared first; visit then calls the
    // Build overload matching the held alternative, which replaces the default velmar state with
    // the state of the chosen filter.
    explicit Instance(const Settings& settings) : settings_(settings) {
        std::visit([this](const auto& s) { Build(s); }, settings_);
    }
    ~Instance() {
        // Whichever state is held, its table is released here. Copying is deleted below because
        // two copies would both release the same table.
        std::visit([](auto& state) { pluginkit::ReleaseTable(&state.table); }, state_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The frame at a pitch wider than its rows, on `pool`; the padding must
    // survive.
    std::vector<PixelYC> Filter(const std::vector<PixelYC>& pixels, int width, int height, yc::ThreadPool& pool) {
        // The pitch is the width plus three, so a 61-pixel row is stored in 64 slots;
        // PaddingIntact then checks that the filter wrote none of the three spare pixels of any
        // row.
        yc::testing::PaddedFrame frame(pixels, width, height, width + 3);
        // The FilterWith overload is chosen by the state's type. Each overload reads its settings
        // with std::get, which matches because Build made the state from the same alternative of
        // settings_.
        std::visit([&](auto& state) { FilterWith(state, frame.info(), pool.executor()); }, state_);
        EXPECT_TRUE(frame.PaddingIntact());
        return frame.Result();
    }

private:
    void Build(const velmar::SmootherSettings& s) {
        auto& state = state_.emplace<velmar::SmootherState>(velmar::NewSmootherState());
        // EXPECT_TRUE only records a failed table build; construction goes on and the comparisons
        // later show its effect.
        EXPECT_TRUE(pluginkit::EnsureTable(&state, s));
    }
    void Build(const tessolve::DenoiserSettings& s) {
        auto& state = state_.emplace<tessolve::DenoiserState>(tessolve::NewDenoiserState());
        EXPECT_TRUE(pluginkit::EnsureTable(&state, s));
    }
    void Build(const drovane::DenoiserSettings& s) {
        auto& state = state_.emplace<drovane::DenoiserState>(drovane::NewDenoiserState());
        EXPECT_TRUE(pluginkit::EnsureTable(&state, s));
    }
    void FilterWith(const velmar::SmootherState& state, FrameInfo* frame, pluginkit::Executor exec) const {
        velmar::FilterFrame(state, std::get<velmar::SmootherSettings>(settings_), frame, exec);
    }
    void FilterWith(const tessolve::DenoiserState& state, FrameInfo* frame, pluginkit::Executor exec) const {
        tessolve::FilterFrame(state, std::get<tessolve::DenoiserSettings>(settings_), frame, exec);
    }
    // drovane keeps its planes in its state from one frame to the next.
    void FilterWith(drovane::DenoiserState& state, FrameInfo* frame, pluginkit::Executor exec) const {
        drovane::FilterFrame(state, std::get<drovane::DenoiserSettings>(settings_), frame, exec);
    }

    Settings settings_;
    std::variant<velmar::SmootherState, tessolve::DenoiserState, drovane::DenoiserState> state_;
};

// Each instance in the concurrent run filters kFrames frames in each of kRounds rounds, giving 12
// results to check.
constexpr int kWidth = 61;
constexpr int kHeight = 37;
constexpr int kFrames = 4;
constexpr int kRounds = 3;

std::vector<std::vector<PixelYC>> Frames() {
    std::vector<std::vector<PixelYC>> frames;
    // The seeds run from 100 to 103, one per frame. Alone and the concurrent run each call Frames,
    // and the comparison relies on the two calls giving equal frames.
    for (int i = 0; i < kFrames; ++i)
        frames.push_back(yc::testing::RandomFrame(kWidth, kHeight, static_cast<uint32_t>(100 + i), 500));
    return frames;
}

// Every frame through a fresh instance, alone, on one thread.
std::vector<std::vector<PixelYC>> Alone(const Settings& settings) {
    // A one-thread pool and a fresh instance give the reference output for one setting, sharing
    // nothing with the concurrent run.
    yc::ThreadPool pool(1);
    Instance instance(settings);
    std::vector<std::vector<PixelYC>> results;
    for (const auto& frame : Frames()) results.push_back(instance.Filter(frame, kWidth, kHeight, pool));
    return results;
}

struct PairCase {
    NamedSettings a;
    NamedSettings b;
};

// Lets gtest show each case by its two labels.
void PrintTo(const PairCase& c, std::ostream* os) { *os << c.a.name << " with " << c.b.name; }

class TwoInstances : public ::testing::TestWithParam<PairCase> {};

TEST_P(TwoInstances, FilterAtOnceExactlyAsEachAlone) {
    const PairCase& c = GetParam();
    const NamedSettings* named[2] = {&c.a, &c.b};
    std::vector<std::vector<PixelYC>> expected[2] = {Alone(c.a.settings), Alone(c.b.settings)};
    // If both settings gave the same output, an instance that read the other's tables would still
    // pass, so such a pair is rejected.
    ASSERT_NE(expected[0], expected[1]) << "the two settings must give different results";

    const auto frames = Frames();
    std::vector<std::vector<PixelYC>> results[2];
    {
        // Both instances exist before either filters, and each filters every
        // frame several times while the other does the same.
        Instance a(c.a.settings);
        Instance b(c.b.settings);
        Instance* instances[2] = {&a, &b};
        std::vector<std::thread> threads;
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&, i] {
                yc::ThreadPool pool(3);
                for (int round = 0; round < kRounds; ++round)
                    for (const auto& frame : frames)
                        results[i].push_back(instances[i]->Filter(frame, kWidth, kHeight, pool));
            });
        // Joining inside the block lets both threads finish before a and b are destroyed at its
        // end.
        for (auto& thread : threads) thread.join();
    }
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(results[i].size(), static_cast<size_t>(kRounds * kFrames));
        for (size_t k = 0; k < results[i].size(); ++k)
            EXPECT_EQ(results[i][k], expected[i][k % kFrames]) << named[i]->name << ", frame " << k;
    }
}

// Three cases pair two settings of one filter, and two cases pair different filters.
INSTANTIATE_TEST_SUITE_P(Pairs, TwoInstances,
                         ::testing::Values(PairCase{kVelmarFlux, kVelmarGuided}, PairCase{kTessolveWht, kTessolveDct},
                                           PairCase{kVelmarGuided, kTessolveDct},
                                           PairCase{kDrovaneWiener, kDrovaneHard},
                                           PairCase{kTessolveWht, kDrovaneWiener}));

}  // namespace
