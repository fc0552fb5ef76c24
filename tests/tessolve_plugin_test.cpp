#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <xmmintrin.h>

#include "frame/plugin_heap.h"
#include "tessolve/block_kernels.h"
#include "tessolve/plugin.h"
#include "tessolve/wht.h"

namespace tessolve {
namespace {

// A minimal host: the services have no user data, so their state is global.
int g_threads = 1;
int g_active = 1;

int FRAME_CDECL FakeIsFilterActive(FilterInstance*) { return g_active; }

// Thread 0 is the calling thread, as in the host.
int FRAME_CDECL FakeExecMultiThread(WorkerFn worker, void* param1, void* param2) {
    std::vector<std::thread> threads;
    for (int i = 1; i < g_threads; ++i) threads.emplace_back(worker, i, g_threads, param1, param2);
    worker(0, g_threads, param1, param2);
    for (std::thread& t : threads) t.join();
    return 1;
}

const PixelYC kPadding = {0x5A5A, -0x2323, 0x1111};

bool Same(const PixelYC& a, const PixelYC& b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

// Edit and scratch images of one frame; pixels past the width are padding
// that nothing may touch.
struct Images {
    Images(int32_t w, int32_t h, int32_t p) : width(w), height(h), pitch(p) {
        edit.assign(static_cast<size_t>(pitch * height), kPadding);
        scratch.assign(static_cast<size_t>(pitch * height), kPadding);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) At(scratch, x, y) = PixelYC{777, -777, 77};
        info = FrameInfo{0, edit.data(), scratch.data(), width, height, pitch};
    }
    PixelYC& At(std::vector<PixelYC>& image, int32_t x, int32_t y) { return image[static_cast<size_t>(y * pitch + x)]; }
    PixelYC& Source(int32_t x, int32_t y) { return At(edit, x, y); }
    // The frame the host takes: the image the edit pointer designates.
    PixelYC Result(int32_t x, int32_t y) const { return info.edit[y * pitch + x]; }

    void FillRandom(uint32_t seed, int lo, int hi) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> sample(lo, hi);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                Source(x, y) = PixelYC{static_cast<int16_t>(sample(rng)), static_cast<int16_t>(sample(rng)),
                                       static_cast<int16_t>(sample(rng))};
    }
    void FillUniform(PixelYC p) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) Source(x, y) = p;
    }
    std::vector<PixelYC> Visible(const PixelYC* image) const {
        std::vector<PixelYC> out;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) out.push_back(image[y * pitch + x]);
        return out;
    }
    bool PaddingUntouched() const {
        for (const std::vector<PixelYC>* image : {&edit, &scratch})
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = width; x < pitch; ++x)
                    if (!Same((*image)[static_cast<size_t>(y * pitch + x)], kPadding)) return false;
        return true;
    }

    int32_t width, height, pitch;
    std::vector<PixelYC> edit, scratch;
    FrameInfo info;
};

void ExpectSameVisible(const std::vector<PixelYC>& a, const std::vector<PixelYC>& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(Same(a[i], b[i])) << what << ": pixel " << i << " is " << a[i].y << "," << a[i].cb << "," << a[i].cr
                                      << " instead of " << b[i].y << "," << b[i].cb << "," << b[i].cr;
}

class TessolvePlugin : public ::testing::Test {
protected:
    void SetUp() override {
        g_threads = 1;
        g_active = 1;
        services_.IsFilterActive = FakeIsFilterActive;
        services_.ExecMultiThread = FakeExecMultiThread;
        instance_.track = track_;
        instance_.check = check_;
        instance_.services = &services_;
        ReleaseTable();
    }
    void TearDown() override {
        pluginkit::FailHeapAllocationAt(0);
        ReleaseTable();
    }
    void ReleaseTable() { OnHostMessage(nullptr, HostMsgExit, 0, 0, nullptr, &instance_); }
    int Run(Images& images) { return ProcessFrame(&instance_, &images.info); }
    int32_t Entry(int32_t c) const { return HostState().table.entries[c + kShrinkTableReach]; }

    // n_shift, threshold, strength, mode; FHT, DCT.
    int32_t track_[4] = {4, 200, 50, 1};
    int32_t check_[2] = {1, 0};
    HostServices services_ = {};
    FilterInstance instance_ = {};
};

TEST_F(TessolvePlugin, DescriptorDeclaresControlsAndCallbacks) {
    const FilterDescriptor* d = GetFilterTable();
    EXPECT_EQ(d->flag, 0x440000u);
    EXPECT_STREQ(d->name, "Quadrix");
    EXPECT_STREQ(d->information, "Quadrix");
    ASSERT_EQ(d->track_count, 4);
    const char* labels[] = {"n_shift", "threshold", "strength", "mode"};
    const int32_t defaults[] = {4, 200, 50, 1}, minima[] = {1, 0, 0, 0}, maxima[] = {64, 1500, 1500, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(d->track_labels[i], labels[i]);
        EXPECT_EQ(d->track_defaults[i], defaults[i]) << i;
        EXPECT_EQ(d->track_minima[i], minima[i]) << i;
        EXPECT_EQ(d->track_maxima[i], maxima[i]) << i;
    }
    ASSERT_EQ(d->check_count, 2);
    EXPECT_STREQ(d->check_labels[0], "FHT");
    EXPECT_STREQ(d->check_labels[1], "DCT");
    EXPECT_EQ(d->check_defaults[0], 1);
    EXPECT_EQ(d->check_defaults[1], 0);
    EXPECT_EQ(d->process_frame, &ProcessFrame);
    EXPECT_EQ(d->on_settings_changed, &OnSettingsChanged);
    EXPECT_EQ(d->on_host_message, &OnHostMessage);
    EXPECT_EQ(d->reserved_1_2[0], 0);
    EXPECT_EQ(d->reserved_13_14[0], nullptr);
    EXPECT_EQ(d->reserved_17_20[3], nullptr);
    for (void* word : d->reserved_22_34) EXPECT_EQ(word, nullptr);
}

// --- Table lifecycle -------------------------------------------------------

enum class Event { Frame, SettingsChanged, Exit, SwitchedOn, SwitchedOff, OtherMessage };

struct LifecycleCase {
    const char* name;
    std::vector<Event> events;
    bool table_after;
};

void PrintTo(const LifecycleCase& c, std::ostream* os) { *os << c.name; }

class TableLifecycle : public TessolvePlugin, public ::testing::WithParamInterface<LifecycleCase> {};

TEST_P(TableLifecycle, FollowsTheCallbacks) {
    Images images(16, 16, 16);
    for (const Event e : GetParam().events) {
        switch (e) {
            case Event::Frame:
                images = Images(16, 16, 16);
                EXPECT_EQ(Run(images), 1);
                break;
            case Event::SettingsChanged:
                EXPECT_EQ(OnSettingsChanged(&instance_, nullptr), 1);
                break;
            case Event::Exit:
                EXPECT_EQ(OnHostMessage(nullptr, HostMsgExit, 0, 0, nullptr, &instance_), 0);
                break;
            case Event::SwitchedOn:
            case Event::SwitchedOff:
                g_active = e == Event::SwitchedOn ? 1 : 0;
                EXPECT_EQ(OnHostMessage(nullptr, HostMsgActiveChanged, 0, 0, nullptr, &instance_), 0);
                break;
            case Event::OtherMessage:
                EXPECT_EQ(OnHostMessage(nullptr, 0x0111, 0, 0, nullptr, &instance_), 0);
                break;
        }
    }
    EXPECT_EQ(HostState().table.entries != nullptr, GetParam().table_after);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, TableLifecycle,
    ::testing::Values(
        LifecycleCase{"FirstFrameBuilds", {Event::Frame}, true},
        LifecycleCase{"SettingsBeforeAnyFrameBuildNothing", {Event::SettingsChanged}, false},
        LifecycleCase{"SettingsKeepTheTable", {Event::Frame, Event::SettingsChanged}, true},
        LifecycleCase{"SwitchOffReleases", {Event::Frame, Event::SwitchedOff}, false},
        LifecycleCase{"SwitchOnBuildsNothing", {Event::Frame, Event::SwitchedOff, Event::SwitchedOn}, false},
        LifecycleCase{"NextFrameRebuilds", {Event::Frame, Event::SwitchedOff, Event::SwitchedOn, Event::Frame}, true},
        LifecycleCase{"ActiveChangeWhileOnKeeps", {Event::Frame, Event::SwitchedOn}, true},
        LifecycleCase{"ExitReleases", {Event::Frame, Event::Exit}, false},
        LifecycleCase{"ReleaseWithoutTableDoesNothing", {Event::Exit, Event::SwitchedOff, Event::Exit}, false},
        LifecycleCase{"OtherMessagesKeep", {Event::Frame, Event::OtherMessage}, true}),
    [](const ::testing::TestParamInfo<LifecycleCase>& param_info) { return std::string(param_info.param.name); });

TEST_F(TessolvePlugin, FirstFrameBuildsFromTheControlsOfThatFrame) {
    track_[1] = 0;     // threshold
    track_[2] = 1500;  // strength
    track_[3] = 0;     // soft thresholding
    EXPECT_EQ(OnSettingsChanged(&instance_, nullptr), 1);
    EXPECT_EQ(HostState().table.entries, nullptr);
    Images images(16, 16, 16);
    ASSERT_EQ(Run(images), 1);
    EXPECT_EQ(Entry(36000), 34500);
    EXPECT_EQ(Entry(-1500), 0);
}

TEST_F(TessolvePlugin, SettingsChangeRebuildsInPlaceAtOnce) {
    Images images(16, 16, 16);
    ASSERT_EQ(Run(images), 1);
    const int32_t* table = HostState().table.entries;
    EXPECT_EQ(Entry(100), 50);
    track_[3] = 0;  // soft thresholding, threshold 200, strength 50
    ASSERT_EQ(OnSettingsChanged(&instance_, nullptr), 1);
    EXPECT_EQ(HostState().table.entries, table);
    EXPECT_EQ(Entry(199), 149);
    EXPECT_EQ(Entry(51), 1);
}

TEST_F(TessolvePlugin, SwitchOnAfterOffBuildsFromTheNextFramesControls) {
    Images images(16, 16, 16);
    ASSERT_EQ(Run(images), 1);
    g_active = 0;
    OnHostMessage(nullptr, HostMsgActiveChanged, 0, 0, nullptr, &instance_);
    track_[2] = 0;  // strength 0: the identity table
    g_active = 1;
    OnHostMessage(nullptr, HostMsgActiveChanged, 0, 0, nullptr, &instance_);
    EXPECT_EQ(HostState().table.entries, nullptr);
    images = Images(16, 16, 16);
    ASSERT_EQ(Run(images), 1);
    EXPECT_EQ(Entry(100), 100);
}

// --- Allocation failure ----------------------------------------------------

TEST_F(TessolvePlugin, FailedTableAllocationLeavesTheFrameAndReportsIt) {
    Images images(24, 20, 27);
    images.FillRandom(1, -3000, 3000);
    const std::vector<PixelYC> edit_before = images.edit, scratch_before = images.scratch;
    pluginkit::FailHeapAllocationAt(1);
    EXPECT_EQ(Run(images), 0);
    EXPECT_EQ(images.info.edit, images.edit.data());
    EXPECT_EQ(images.info.scratch, images.scratch.data());
    ExpectSameVisible(images.edit, edit_before, "edit image");
    ExpectSameVisible(images.scratch, scratch_before, "scratch image");
    EXPECT_EQ(HostState().table.entries, nullptr);

    EXPECT_EQ(Run(images), 1);
    EXPECT_NE(HostState().table.entries, nullptr);
    EXPECT_EQ(images.info.edit, images.scratch.data());
    EXPECT_EQ(images.info.scratch, images.edit.data());
}

// --- Whole frames ----------------------------------------------------------

TEST_F(TessolvePlugin, ExchangesTheImagesAndKeepsTheSource) {
    Images images(45, 40, 50);
    images.FillRandom(2, -4000, 4000);
    const std::vector<PixelYC> source = images.Visible(images.edit.data());
    ASSERT_EQ(Run(images), 1);
    EXPECT_EQ(images.info.edit, images.scratch.data());
    EXPECT_EQ(images.info.scratch, images.edit.data());
    ExpectSameVisible(images.Visible(images.edit.data()), source, "source");
    EXPECT_TRUE(images.PaddingUntouched());
}

// With one shift (offset (3, 4), weight 65537) a pixel outside the grid
// comes out as s for s >= 0 and s - 1 for s < 0; -32768 saturates.
TEST_F(TessolvePlugin, SingleShiftBorderPixels) {
    track_[0] = 1;
    Images images(24, 20, 24);
    images.FillRandom(3, -32768, 32767);
    const int16_t specials[] = {0, 1, -1, 32767, -32767, -32768, 4095, -4};
    for (int i = 0; i < 8; ++i)
        images.Source(i, 0) = PixelYC{specials[i], specials[(i + 1) % 8], specials[(i + 2) % 8]};
    ASSERT_EQ(Run(images), 1);
    auto expected = [](int16_t s) { return static_cast<int16_t>(s >= 0 ? s : (s == -32768 ? s : s - 1)); };
    for (int32_t y = 0; y < images.height; ++y)
        for (int32_t x = 0; x < images.width; ++x) {
            const bool border = y < 4 || y == images.height - 1 || x == images.width - 1;
            if (!border) continue;
            const PixelYC s = images.Source(x, y), out = images.Result(x, y);
            ASSERT_EQ(out.y, expected(s.y)) << x << "," << y;
            ASSERT_EQ(out.cb, expected(s.cb)) << x << "," << y;
            ASSERT_EQ(out.cr, expected(s.cr)) << x << "," << y;
        }
}

// With the default four shifts the bottom row and the rightmost column are
// inside no grid: four source terms of weight 16385.
TEST_F(TessolvePlugin, DefaultShiftsPixelOutsideEveryGrid) {
    Images images(40, 32, 43);
    images.FillRandom(4, -2000, 2000);
    const int32_t bottom = images.height - 1, right = images.width - 1;
    images.Source(0, bottom) = PixelYC{4096, 4095, -4};
    images.Source(right, 5) = PixelYC{-4, 4096, 4095};
    ASSERT_EQ(Run(images), 1);
    EXPECT_EQ(images.Result(0, bottom).y, 4096);
    EXPECT_EQ(images.Result(0, bottom).cb, 4092);
    EXPECT_EQ(images.Result(0, bottom).cr, -8);
    EXPECT_EQ(images.Result(right, 5).y, -8);
    auto four_terms = [](int16_t s) { return 4 * ((16385 * s) >> 16); };
    for (int32_t x = 0; x < images.width; ++x)
        ASSERT_EQ(images.Result(x, bottom).cb, four_terms(images.Source(x, bottom).cb));
    for (int32_t y = 0; y < images.height; ++y)
        ASSERT_EQ(images.Result(right, y).y, four_terms(images.Source(right, y).y));
}

struct NoBlockCase {
    int32_t width, height, shifts;
};

void PrintTo(const NoBlockCase& c, std::ostream* os) { *os << c.width << "x" << c.height << " n_shift " << c.shifts; }

class FrameWithoutBlocks : public TessolvePlugin, public ::testing::WithParamInterface<NoBlockCase> {};

TEST_P(FrameWithoutBlocks, SumsTheWeightedSourceOncePerShift) {
    const NoBlockCase& p = GetParam();
    track_[0] = p.shifts;
    Images images(p.width, p.height, p.width + 1);
    images.FillRandom(5, -20000, 20000);
    ASSERT_EQ(Run(images), 1);
    const int32_t weight = 65536 / p.shifts + 1;
    auto sum = [&](int16_t s) { return p.shifts * ((weight * s) >> 16); };
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            ASSERT_EQ(images.Result(x, y).y, sum(images.Source(x, y).y)) << x << "," << y;
            ASSERT_EQ(images.Result(x, y).cr, sum(images.Source(x, y).cr)) << x << "," << y;
        }
    EXPECT_TRUE(images.PaddingUntouched());
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameWithoutBlocks,
                         ::testing::Values(NoBlockCase{8, 8, 4}, NoBlockCase{8, 8, 64}, NoBlockCase{40, 15, 3},
                                           NoBlockCase{100, 9, 16}, NoBlockCase{8, 40, 8}, NoBlockCase{1, 1, 2}));

struct SaturationCase {
    int16_t sample;
    int32_t use_wht;
    int16_t expected;
};

void PrintTo(const SaturationCase& c, std::ostream* os) {
    *os << "sample " << c.sample << (c.use_wht != 0 ? " WHT" : " DCT");
}

class UniformFrameSaturation : public TessolvePlugin, public ::testing::WithParamInterface<SaturationCase> {};

// 64 terms of floor(32767 * 1025 / 65536) = 512 sum to 32768, which a
// wrapping addition would turn into -32768.
TEST_P(UniformFrameSaturation, SixtyFourShiftsStayAtTheLimit) {
    track_[0] = 64;
    check_[0] = GetParam().use_wht;
    check_[1] = 1 - GetParam().use_wht;
    Images images(40, 32, 40);
    const int16_t s = GetParam().sample;
    images.FillUniform(PixelYC{s, s, static_cast<int16_t>(s == 32767 ? 1000 : -1000)});
    ASSERT_EQ(Run(images), 1);
    const int16_t other = static_cast<int16_t>(s == 32767 ? 64 * ((1000 * 1025) >> 16) : 64 * ((-1000 * 1025) >> 16));
    for (int32_t y = 0; y < images.height; ++y)
        for (int32_t x = 0; x < images.width; ++x) {
            ASSERT_EQ(images.Result(x, y).y, GetParam().expected) << x << "," << y;
            ASSERT_EQ(images.Result(x, y).cb, GetParam().expected) << x << "," << y;
            ASSERT_EQ(images.Result(x, y).cr, other) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Limits, UniformFrameSaturation,
                         ::testing::Values(SaturationCase{32767, 1, 32767}, SaturationCase{32767, 0, 32767},
                                           SaturationCase{-32768, 1, -32768}, SaturationCase{-32768, 0, -32768}));

// Coefficients past the table's ends: a checkerboard of +-32767 gives a
// single Walsh-Hadamard coefficient of +-262136, which garrote shrinkage with
// threshold 0 and strength 1500 takes to +-262135.
TEST_F(TessolvePlugin, CoefficientBeyondTheTableIsShrunkByTheRule) {
    track_[0] = 1;
    track_[1] = 0;
    track_[2] = 1500;
    track_[3] = 1;
    Images images(16, 16, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            images.Source(x, y) = PixelYC{static_cast<int16_t>(((x + y) & 1) != 0 ? -32767 : 32767), 0, 0};
    ASSERT_EQ(Run(images), 1);
    // The block at (3, 4): 262135 >> 3 = 32766 and -262135 >> 3 = -32767,
    // which weight 65537 takes to -32768.
    for (int32_t y = 4; y < 12; ++y)
        for (int32_t x = 3; x < 11; ++x) {
            const int16_t expected = images.Source(x, y).y > 0 ? 32766 : -32768;
            ASSERT_EQ(images.Result(x, y).y, expected) << x << "," << y;
            ASSERT_EQ(images.Result(x, y).cb, 0) << x << "," << y;
        }
}

// One 16 x 16 frame with one shift has exactly one block, at (3, 4); its
// pixels must be the block's reconstruction, with the DC left alone and every
// plane shrunk through the table.
TEST_F(TessolvePlugin, SingleBlockFollowsTheBlockPipeline) {
    track_[0] = 1;
    Images images(16, 16, 19);
    images.FillRandom(6, -300, 300);
    ASSERT_EQ(Run(images), 1);

    std::vector<int32_t> table(kShrinkTableEntries);
    BuildShrinkTableInto({1, 200, 50}, table.data());
    for (int plane = 0; plane < 3; ++plane) {
        Block8x8 b;
        auto sample = [plane](const PixelYC& p) { return plane == 0 ? p.y : (plane == 1 ? p.cb : p.cr); };
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) b.v[8 * r + c] = sample(images.Source(3 + c, 4 + r));
        Wht8x8(&b);
        for (int i = 1; i < 64; ++i) b.v[i] = table[b.v[i] + kShrinkTableReach];
        Wht8x8(&b);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                ASSERT_EQ(sample(images.Result(3 + c, 4 + r)), AccumulateTerm(0, b.v[8 * r + c], 65537))
                    << "plane " << plane << " at " << 3 + c << "," << 4 + r;
    }
}

TEST_F(TessolvePlugin, FhtOffSelectsTheDctWhateverTheDctBox) {
    auto run = [&](int32_t fht, int32_t dct) {
        check_[0] = fht;
        check_[1] = dct;
        Images images(40, 32, 40);
        images.FillRandom(7, -1500, 1500);
        EXPECT_EQ(Run(images), 1);
        return images.Visible(images.info.edit);
    };
    const std::vector<PixelYC> dct = run(0, 1);
    ExpectSameVisible(run(0, 0), dct, "FHT off, DCT off");
    const std::vector<PixelYC> wht = run(1, 0);
    ExpectSameVisible(run(1, 1), wht, "FHT on, DCT on");
    size_t differing = 0;
    for (size_t i = 0; i < dct.size(); ++i) differing += !Same(dct[i], wht[i]);
    EXPECT_GT(differing, dct.size() / 4);
}

// A host thread in round-toward-zero with flush-to-zero gets the same DCT
// frame, and its own mode back.
TEST_F(TessolvePlugin, DctIgnoresTheCallersFloatingPointMode) {
    check_[0] = 0;
    check_[1] = 1;
    track_[0] = 8;
    auto run = [&](unsigned int mxcsr) {
        Images images(40, 32, 40);
        images.FillRandom(17, -3000, 3000);
        const unsigned int saved = _mm_getcsr();
        _mm_setcsr(mxcsr);
        EXPECT_EQ(Run(images), 1);
        EXPECT_EQ(_mm_getcsr(), mxcsr);
        _mm_setcsr(saved);
        return images.Visible(images.info.edit);
    };
    const unsigned int normal = _mm_getcsr();
    ExpectSameVisible(run((normal & ~0x6000u) | 0x6000u | 0x8040u), run(normal), "toward zero, FTZ, DAZ");
    ExpectSameVisible(run((normal & ~0x6000u) | 0x2000u), run(normal), "toward minus infinity");
}

struct ConsistencyCase {
    int32_t width, height, shifts, use_wht;
    int amplitude;  // samples in -amplitude..amplitude; full range reaches past the table
};

void PrintTo(const ConsistencyCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << " n_shift " << c.shifts << (c.use_wht != 0 ? " WHT" : " DCT") << " amplitude "
        << c.amplitude;
}

class ThreadsAndPitch : public TessolvePlugin, public ::testing::WithParamInterface<ConsistencyCase> {};

TEST_P(ThreadsAndPitch, GiveTheSameFrame) {
    const ConsistencyCase& p = GetParam();
    track_[0] = p.shifts;
    check_[0] = p.use_wht;
    check_[1] = 1 - p.use_wht;
    auto run = [&](int threads, int32_t pitch) {
        g_threads = threads;
        Images images(p.width, p.height, pitch);
        images.FillRandom(8, -p.amplitude, p.amplitude);
        EXPECT_EQ(Run(images), 1);
        EXPECT_TRUE(images.PaddingUntouched()) << threads << " threads, pitch " << pitch;
        return images.Visible(images.info.edit);
    };
    const std::vector<PixelYC> reference = run(1, p.width);
    for (const int threads : {1, 2, 3, 8})
        for (const int32_t pitch : {p.width, p.width + 1, p.width + 13})
            ExpectSameVisible(run(threads, pitch), reference,
                              std::to_string(threads) + " threads, pitch " + std::to_string(pitch));
}

INSTANTIATE_TEST_SUITE_P(Frames, ThreadsAndPitch,
                         ::testing::Values(ConsistencyCase{45, 40, 4, 1, 6000}, ConsistencyCase{40, 45, 4, 0, 6000},
                                           ConsistencyCase{64, 48, 7, 1, 6000}, ConsistencyCase{37, 23, 5, 0, 6000},
                                           ConsistencyCase{21, 70, 64, 1, 6000}, ConsistencyCase{48, 40, 3, 1, 32767},
                                           ConsistencyCase{48, 40, 3, 0, 32767}));

}  // namespace
}  // namespace tessolve
