#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "frame/lookup_table.h"
#include "tessolve/block_worker.h"
#include "tessolve/border.h"
#include "tessolve/denoiser.h"
#include "tessolve/shift_table.h"
#include "support/padded_frame.h"

namespace tessolve {
namespace {

TEST(ShiftWeight, IsOneMoreThanTheTruncatedReciprocal) {
    const std::pair<int32_t, int32_t> cases[] = {{1, 65537}, {2, 32769}, {3, 21846}, {4, 16385},
                                                 {8, 8193},  {16, 4097}, {64, 1025}};
    for (const auto& [n, weight] : cases) EXPECT_EQ(ShiftWeight(n), weight) << "n " << n;
}

TEST(ShiftTable, HoldsEveryOffsetOnceInItsOrder) {
    std::set<std::pair<int32_t, int32_t>> seen;
    for (const ShiftOffset& s : ShiftTable) {
        EXPECT_GE(s.dx, 0);
        EXPECT_LE(s.dx, 7);
        EXPECT_GE(s.dy, 0);
        EXPECT_LE(s.dy, 7);
        seen.insert({s.dx, s.dy});
    }
    EXPECT_EQ(seen.size(), 64u);
    // The default four passes, and the last entry.
    const std::pair<int32_t, int32_t> first[] = {{3, 4}, {1, 0}, {6, 7}, {2, 2}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(ShiftTable[k].dx, first[k].first) << k;
        EXPECT_EQ(ShiftTable[k].dy, first[k].second) << k;
    }
    EXPECT_EQ(ShiftTable[63].dx, 0);
    EXPECT_EQ(ShiftTable[63].dy, 0);
    EXPECT_EQ(ShiftTable[32].dx, 4);
    EXPECT_EQ(ShiftTable[32].dy, 5);
}

const PixelYC kSource = {1000, -1000, 1};
constexpr int32_t kUnitWeight = 65536;  // a term equals the reconstructed sample

// A uniform frame with an identity shrink table: every block comes back
// exactly, so a pixel's value tells how many terms it received.
class BlockGrid : public ::testing::Test {
protected:
    void SetUp() override { Build({.mode = 1, .threshold = 0, .strength = 0}); }  // the identity table
    void TearDown() override { pluginkit::ReleaseTable(&state_.table); }

    void Build(const ShrinkSettings& shrink) {
        pluginkit::ReleaseTable(&state_.table);
        ASSERT_TRUE(pluginkit::EnsureTable(&state_, DenoiserSettings{.shrink = shrink, .shifts = 1, .use_wht = 1}));
    }
    ShiftPassInfo Pass(int32_t shift_index, uint8_t use_wht) const {
        return ShiftPassInfo{.shift_index = shift_index,
                             .weight = kUnitWeight,
                             .use_wht = use_wht,
                             .shrink = {.centre = state_.table.entries + kShrinkTableReach, .settings = state_.built},
                             .kernels = &state_.kernels};
    }

    // A frame of kSource with two pixels of padding per row, and a cleared
    // scratch image.
    void MakeFrame(int32_t width, int32_t height) {
        frame_ = std::make_unique<yc::testing::PaddedFrame>(width, height, width + 2, kSource);
        ClearScratch();
    }
    void ClearScratch() {
        for (int32_t y = 0; y < frame_->height(); ++y)
            for (int32_t x = 0; x < frame_->width(); ++x) frame_->Scratch(x, y) = PixelYC{0, 0, 0};
    }
    FrameInfo Info() { return *frame_->info(); }
    // Number of source terms in each pixel of the scratch image.
    std::vector<int> Terms() {
        std::vector<int> terms;
        for (int32_t y = 0; y < frame_->height(); ++y)
            for (int32_t x = 0; x < frame_->width(); ++x) {
                const PixelYC p = frame_->Scratch(x, y);
                const int n = p.y / kSource.y;
                EXPECT_EQ(p.cb, n * kSource.cb) << x << "," << y;
                EXPECT_EQ(p.cr, n * kSource.cr) << x << "," << y;
                terms.push_back(n);
            }
        return terms;
    }

    DenoiserState state_ = NewDenoiserState();
    std::unique_ptr<yc::testing::PaddedFrame> frame_;
};

struct GridCase {
    int32_t width, height, shift_index;
    // Rows and columns [begin, end) covered by blocks; empty ranges: no blocks.
    int32_t row_begin, row_end, col_begin, col_end;
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.width << "x" << c.height << " shift " << c.shift_index; }

class BlockGridExtent : public BlockGrid, public ::testing::WithParamInterface<GridCase> {};

TEST_P(BlockGridExtent, BlocksAndBorderGiveEveryPixelOneTerm) {
    const GridCase& p = GetParam();
    MakeFrame(p.width, p.height);
    ShiftPassInfo pass = Pass(p.shift_index, 1);
    FrameInfo info = Info();

    BlockWorker(0, 1, &info, &pass);
    const std::vector<int> block_terms = Terms();
    ClearScratch();
    AccumulateBorder(info, pass);
    const std::vector<int> border_terms = Terms();

    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            const size_t i = static_cast<size_t>(y * p.width + x);
            const bool in_grid = y >= p.row_begin && y < p.row_end && x >= p.col_begin && x < p.col_end;
            ASSERT_EQ(block_terms[i], in_grid ? 1 : 0) << "block pass at " << x << "," << y;
            ASSERT_EQ(border_terms[i], in_grid ? 0 : 1) << "border pass at " << x << "," << y;
        }
    EXPECT_TRUE(frame_->PaddingIntact());
}

INSTANTIATE_TEST_SUITE_P(Frames, BlockGridExtent,
                         ::testing::Values(
                             // Offset (3, 4): blocks at x = 3..27 and y = 4, 12, 20; border columns 0..2 and 35..39.
                             GridCase{40, 32, 0, 4, 28, 3, 35},
                             // C = 5, so the right strip is columns 43..44; bottom rows 36..39.
                             GridCase{45, 40, 0, 4, 36, 3, 43},
                             // B = 4: bottom strip of 9 rows, 36..44.
                             GridCase{40, 45, 0, 4, 36, 3, 35},
                             // One block, columns 3..10, rows 4..11.
                             GridCase{16, 16, 0, 4, 12, 3, 11},
                             // Offset (0, 0) of a frame of multiples of 8: last 8 rows and columns left out.
                             GridCase{32, 24, 63, 0, 16, 0, 24},
                             // Offset (6, 7): the grid ends just above the bottom row.
                             GridCase{64, 16, 2, 7, 15, 6, 62},
                             // One column of blocks, as w - 8 just exceeds dx.
                             GridCase{12, 24, 0, 4, 20, 3, 11},
                             // No block columns (w <= dx + 8), no block rows (h < 16), or both.
                             GridCase{11, 24, 0, 0, 0, 0, 0}, GridCase{40, 15, 0, 0, 0, 0, 0},
                             GridCase{8, 8, 0, 0, 0, 0, 0}, GridCase{3, 2, 0, 0, 0, 0, 0},
                             GridCase{1, 1, 30, 0, 0, 0, 0}));

struct BandCase {
    int thread_count, thread_index;
    int32_t row_begin, row_end;  // rows written; equal: none
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << "thread " << c.thread_index << " of " << c.thread_count; }

class BlockWorkerBand : public BlockGrid, public ::testing::WithParamInterface<BandCase> {};

// 40 x 32 at offset (3, 4) has three block rows, at y = 4, 12 and 20.
TEST_P(BlockWorkerBand, WritesOnlyItsOwnBlockRows) {
    const BandCase& p = GetParam();
    MakeFrame(40, 32);
    ShiftPassInfo pass = Pass(0, 1);
    FrameInfo info = Info();
    BlockWorker(p.thread_index, p.thread_count, &info, &pass);
    const std::vector<int> terms = Terms();
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const bool written = y >= p.row_begin && y < p.row_end && x >= 3 && x < 35;
            ASSERT_EQ(terms[static_cast<size_t>(y * 40 + x)], written ? 1 : 0) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Threads, BlockWorkerBand,
                         ::testing::Values(BandCase{1, 0, 4, 28}, BandCase{3, 0, 4, 12}, BandCase{3, 1, 12, 20},
                                           BandCase{3, 2, 20, 28}, BandCase{4, 0, 0, 0}, BandCase{4, 1, 4, 12},
                                           BandCase{4, 2, 12, 20}, BandCase{4, 3, 20, 28}, BandCase{8, 6, 0, 0},
                                           BandCase{8, 7, 20, 28}));

TEST_F(BlockGrid, DcIsNotShrunkInAUniformFrame) {
    // Soft thresholding by 1500 would take the DC of 8000 down to 6500.
    Build({.mode = 0, .threshold = 0, .strength = 1500});
    MakeFrame(16, 16);
    ShiftPassInfo pass = Pass(0, 0);
    FrameInfo info = Info();
    BlockWorker(0, 1, &info, &pass);
    EXPECT_EQ(frame_->Scratch(3, 4).y, 1000);
    EXPECT_EQ(frame_->Scratch(10, 11).cb, -1000);
    EXPECT_EQ(frame_->Scratch(2, 4).y, 0);
}

}  // namespace
}  // namespace tessolve
