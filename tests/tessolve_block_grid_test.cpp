#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "frame/lookup_table.h"
#include "support/padded_frame.h"
#include "tessolve/block_grid.h"
#include "tessolve/block_worker.h"
#include "tessolve/border.h"
#include "tessolve/denoiser.h"
#include "tessolve/shift_table.h"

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
const PixelYC kStale = {-7, 300, -2};   // what a scratch image holds before a frame
constexpr int32_t kUnitWeight = 65536;  // a term equals the reconstructed sample

using yc::testing::PaddedFrame;

// Number of source terms in each pixel of a scratch image, row after row.
std::vector<int> Terms(PaddedFrame& frame) {
    std::vector<int> terms;
    for (int32_t y = 0; y < frame.height(); ++y)
        for (int32_t x = 0; x < frame.width(); ++x) {
            const PixelYC p = frame.Scratch(x, y);
            const int n = p.y / kSource.y;
            EXPECT_EQ(p.cb, n * kSource.cb) << x << "," << y;
            EXPECT_EQ(p.cr, n * kSource.cr) << x << "," << y;
            terms.push_back(n);
        }
    return terms;
}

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
    ShiftPassInfo Pass(int32_t shift_index, uint8_t use_wht, uint8_t clear_rows = 0) const {
        return ShiftPassInfo{.shift_index = shift_index,
                             .weight = kUnitWeight,
                             .use_wht = use_wht,
                             .shrink = ShrinkLookupOf(state_.table.entries + kShrinkTableReach, state_.built),
                             .kernels = &state_.kernels,
                             .clear_rows = clear_rows};
    }

    // A frame of kSource with two pixels of padding per row, and a cleared
    // scratch image.
    void MakeFrame(int32_t width, int32_t height) {
        frame_ = std::make_unique<PaddedFrame>(width, height, width + 2, kSource);
        Fill(*frame_, PixelYC{0, 0, 0});
    }
    static void Fill(PaddedFrame& frame, PixelYC value) {
        for (int32_t y = 0; y < frame.height(); ++y)
            for (int32_t x = 0; x < frame.width(); ++x) frame.Scratch(x, y) = value;
    }
    FrameInfo Info() { return *frame_->info(); }
    std::vector<int> Terms() { return tessolve::Terms(*frame_); }
    RowChunk Chunk(int32_t shift_index, int32_t chunk) const {
        const ShiftOffset offset = ShiftTable[shift_index];
        return RowChunkOf(GridOf(frame_->width(), frame_->height(), offset), offset, frame_->height(), chunk);
    }
    int32_t ChunkCount(int32_t shift_index) const {
        return RowChunkCount(GridOf(frame_->width(), frame_->height(), ShiftTable[shift_index]));
    }

    DenoiserState state_ = NewDenoiserState();
    std::unique_ptr<PaddedFrame> frame_;
};

struct GridCase {
    int32_t width, height, shift_index;
    // Rows and columns [begin, end) covered by blocks; empty ranges: no blocks.
    int32_t row_begin, row_end, col_begin, col_end;
};

void PrintTo(const GridCase& c, std::ostream* os) { *os << c.width << "x" << c.height << " shift " << c.shift_index; }

class BlockGridExtent : public BlockGrid, public ::testing::WithParamInterface<GridCase> {};

// The whole pass gives every pixel one term; the border alone gives it to
// exactly the pixels outside the grid, so the blocks gave it to those inside.
TEST_P(BlockGridExtent, BlocksAndBorderGiveEveryPixelOneTerm) {
    const GridCase& p = GetParam();
    MakeFrame(p.width, p.height);
    ShiftPassInfo pass = Pass(p.shift_index, 1);
    FrameInfo info = Info();

    BlockWorker(0, 1, &info, &pass);
    const std::vector<int> pass_terms = Terms();
    Fill(*frame_, PixelYC{0, 0, 0});
    AccumulateBorderRows(info, pass, 0, p.height);
    const std::vector<int> border_terms = Terms();

    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            const size_t i = static_cast<size_t>(y * p.width + x);
            const bool in_grid = y >= p.row_begin && y < p.row_end && x >= p.col_begin && x < p.col_end;
            ASSERT_EQ(pass_terms[i] - border_terms[i], in_grid ? 1 : 0) << "blocks at " << x << "," << y;
            ASSERT_EQ(border_terms[i], in_grid ? 0 : 1) << "border at " << x << "," << y;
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

// --- The chunks of rows the workers take ------------------------------------

struct ChunkCase {
    int32_t width, height, shift_index;
    std::vector<RowChunk> chunks;  // in the order they are taken
};

void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.width << "x" << c.height << " shift " << c.shift_index; }

class RowChunks : public BlockGrid, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(RowChunks, AreTheStripsAndBlockRowsInOrder) {
    const ChunkCase& c = GetParam();
    MakeFrame(c.width, c.height);
    ASSERT_EQ(ChunkCount(c.shift_index), static_cast<int32_t>(c.chunks.size()));
    for (int32_t i = 0; i < ChunkCount(c.shift_index); ++i) {
        const RowChunk got = Chunk(c.shift_index, i);
        const RowChunk& want = c.chunks[static_cast<size_t>(i)];
        EXPECT_EQ(got.begin, want.begin) << "chunk " << i;
        EXPECT_EQ(got.end, want.end) << "chunk " << i;
        EXPECT_EQ(got.block_row, want.block_row) << "chunk " << i;
    }
}

// Running one chunk writes all of its rows, one term each, and nothing else.
TEST_P(RowChunks, EachWritesOnlyAllOfItsRows) {
    const ChunkCase& c = GetParam();
    MakeFrame(c.width, c.height);
    for (int32_t i = 0; i < static_cast<int32_t>(c.chunks.size()); ++i) {
        const RowChunk& rows = c.chunks[static_cast<size_t>(i)];
        Fill(*frame_, PixelYC{0, 0, 0});
        ShiftPassInfo pass = Pass(c.shift_index, 1);
        AccumulateRowChunk(Info(), pass, i);
        const std::vector<int> terms = Terms();
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                ASSERT_EQ(terms[static_cast<size_t>(y * c.width + x)], y >= rows.begin && y < rows.end ? 1 : 0)
                    << "chunk " << i << " at " << x << "," << y;
        EXPECT_TRUE(frame_->PaddingIntact()) << "chunk " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, RowChunks,
    ::testing::Values(
        // Offset (3, 4): top rows 0..3, block rows at 4, 12, 20, bottom rows 28..31.
        ChunkCase{40, 32, 0, {{0, 4, false}, {4, 12, true}, {12, 20, true}, {20, 28, true}, {28, 32, false}}},
        // Offset (0, 0): no top rows; the bottom strip holds the last 8 rows.
        ChunkCase{32, 24, 63, {{0, 0, false}, {0, 8, true}, {8, 16, true}, {16, 24, false}}},
        // Offset (6, 7): one block row, 7..14, and the bottom row alone.
        ChunkCase{64, 16, 2, {{0, 7, false}, {7, 15, true}, {15, 16, false}}},
        // B = 4: a bottom strip of 9 rows.
        ChunkCase{
            40, 45, 0, {{0, 4, false}, {4, 12, true}, {12, 20, true}, {20, 28, true}, {28, 36, true}, {36, 45, false}}},
        // Block rows without block columns: their rows are all border.
        ChunkCase{11, 24, 0, {{0, 4, false}, {4, 12, true}, {12, 20, true}, {20, 24, false}}},
        // No block rows: the strips above and below the offset row.
        ChunkCase{40, 15, 0, {{0, 4, false}, {4, 15, false}}},
        // A frame shorter than the offset lies in the top strip.
        ChunkCase{3, 2, 0, {{0, 2, false}, {2, 2, false}}}, ChunkCase{1, 1, 30, {{0, 1, false}, {1, 1, false}}}));

// For every shift of frames around the block size, the chunks tile the rows
// in order, and the block rows are the grid's.
TEST_F(BlockGrid, ChunksTileTheRowsForEveryShift) {
    for (int32_t height : {0, 1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32, 33, 100}) {
        MakeFrame(20, height);
        for (int32_t s = 0; s < 64; ++s) {
            const tessolve::BlockGrid grid = GridOf(20, height, ShiftTable[s]);
            int32_t next = 0;
            int32_t block_rows = 0;
            for (int32_t i = 0; i < ChunkCount(s); ++i) {
                const RowChunk rows = Chunk(s, i);
                ASSERT_EQ(rows.begin, next) << "height " << height << " shift " << s << " chunk " << i;
                ASSERT_LE(rows.begin, rows.end) << "height " << height << " shift " << s << " chunk " << i;
                if (rows.block_row) {
                    ASSERT_EQ(rows.begin, ShiftTable[s].dy + 8 * block_rows) << "height " << height << " shift " << s;
                    ASSERT_EQ(rows.end, rows.begin + 8) << "height " << height << " shift " << s;
                    ++block_rows;
                }
                next = rows.end;
            }
            EXPECT_EQ(next, height) << "shift " << s;
            EXPECT_EQ(block_rows, grid.block_rows > 0 ? grid.block_rows : 0) << "height " << height << " shift " << s;
            EXPECT_EQ(Chunk(s, ChunkCount(s) - 1).begin,
                      height > 0 && grid.block_rows > 0 ? grid.row_end : Chunk(s, 0).end)
                << "height " << height << " shift " << s;
        }
    }
}

struct CounterCase {
    int32_t first_chunk;  // where the counter stands when the worker starts
    int thread_index, thread_count;
    int32_t row_begin;  // the worker writes rows [row_begin, 32)
};

void PrintTo(const CounterCase& c, std::ostream* os) {
    *os << "from chunk " << c.first_chunk << ", thread " << c.thread_index << " of " << c.thread_count;
}

class BlockWorkerCounter : public BlockGrid, public ::testing::WithParamInterface<CounterCase> {};

// 40 x 32 at offset (3, 4) has the chunks of rows 0..3, 4..11, 12..19,
// 20..27 and 28..31. A worker takes every chunk left at the counter, and
// writes no row of the chunks taken before it, whatever its index.
TEST_P(BlockWorkerCounter, WritesOnlyTheRowsItTakes) {
    const CounterCase& p = GetParam();
    MakeFrame(40, 32);
    ShiftPassInfo pass = Pass(0, 1);
    pass.next_chunk.store(p.first_chunk);
    FrameInfo info = Info();
    BlockWorker(p.thread_index, p.thread_count, &info, &pass);
    const std::vector<int> terms = Terms();
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(terms[static_cast<size_t>(y * 40 + x)], y >= p.row_begin ? 1 : 0) << x << "," << y;
    // It stops at its first take past the last chunk.
    EXPECT_EQ(pass.next_chunk.load(), (p.first_chunk > 5 ? p.first_chunk : 5) + 1);
}

INSTANTIATE_TEST_SUITE_P(Chunks, BlockWorkerCounter,
                         ::testing::Values(CounterCase{0, 0, 1, 0}, CounterCase{0, 7, 8, 0}, CounterCase{1, 0, 4, 4},
                                           CounterCase{2, 3, 4, 12}, CounterCase{4, 1, 3, 28}, CounterCase{5, 0, 8, 32},
                                           CounterCase{9, 2, 3, 32}));

// A pass that clears its rows first leaves no trace of the scratch image's
// old values, and one that does not adds to them.
TEST_F(BlockGrid, TheClearingPassStartsFromZero) {
    for (const uint8_t clear : {uint8_t{1}, uint8_t{0}}) {
        MakeFrame(45, 40);
        Fill(*frame_, kStale);
        ShiftPassInfo pass = Pass(0, 1, clear);
        FrameInfo info = Info();
        BlockWorker(0, 1, &info, &pass);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 45; ++x) {
                const PixelYC p = frame_->Scratch(x, y);
                const PixelYC want = clear != 0 ? kSource
                                                : PixelYC{static_cast<int16_t>(kSource.y + kStale.y),
                                                          static_cast<int16_t>(kSource.cb + kStale.cb),
                                                          static_cast<int16_t>(kSource.cr + kStale.cr)};
                ASSERT_EQ(p.y, want.y) << "clear " << int{clear} << " at " << x << "," << y;
                ASSERT_EQ(p.cb, want.cb) << "clear " << int{clear} << " at " << x << "," << y;
                ASSERT_EQ(p.cr, want.cr) << "clear " << int{clear} << " at " << x << "," << y;
            }
        EXPECT_TRUE(frame_->PaddingIntact());
    }
}

// --- Threads sharing one pass -----------------------------------------------

struct SharedCase {
    int32_t width, height, shift_index;
    int threads;
};

void PrintTo(const SharedCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << " shift " << c.shift_index << ", " << c.threads << " threads";
}

class SharedPass : public BlockGrid, public ::testing::WithParamInterface<SharedCase> {
protected:
    // Runs the worker on `threads` threads at once, thread i with the frame
    // frames[i] (one frame for all when there is one) and the same pass.
    static void RunTogether(std::vector<FrameInfo>& frames, int threads, ShiftPassInfo& pass) {
        std::atomic<int> ready{0};
        auto body = [&](int i) {
            ++ready;
            while (ready.load() < threads) std::this_thread::yield();
            FrameInfo& info = frames[frames.size() == 1 ? 0 : static_cast<size_t>(i)];
            BlockWorker(i, threads, &info, &pass);
        };
        std::vector<std::thread> others;
        for (int i = 1; i < threads; ++i) others.emplace_back(body, i);
        body(0);
        for (std::thread& t : others) t.join();
    }
};

// Each thread writes into a scratch image of its own: every row turns up
// whole in exactly one of them, and each thread's rows are whole chunks.
TEST_P(SharedPass, EveryRowIsTakenOnceAndWrittenByItsTaker) {
    const SharedCase& c = GetParam();
    std::vector<std::unique_ptr<PaddedFrame>> frames;
    std::vector<FrameInfo> infos;
    for (int i = 0; i < c.threads; ++i) {
        frames.push_back(std::make_unique<PaddedFrame>(c.width, c.height, c.width + 3, kSource));
        Fill(*frames.back(), PixelYC{0, 0, 0});
        infos.push_back(*frames.back()->info());
    }
    MakeFrame(c.width, c.height);  // for the chunk geometry
    ShiftPassInfo pass = Pass(c.shift_index, 1);
    RunTogether(infos, c.threads, pass);
    EXPECT_EQ(pass.next_chunk.load(), ChunkCount(c.shift_index) + c.threads);

    std::vector<int> taker(static_cast<size_t>(c.height), -1);
    for (int i = 0; i < c.threads; ++i) {
        const std::vector<int> terms = tessolve::Terms(*frames[static_cast<size_t>(i)]);
        for (int32_t y = 0; y < c.height; ++y) {
            const int first = terms[static_cast<size_t>(y * c.width)];
            for (int32_t x = 0; x < c.width; ++x)
                ASSERT_EQ(terms[static_cast<size_t>(y * c.width + x)], first)
                    << "thread " << i << " at " << x << "," << y;
            ASSERT_TRUE(first == 0 || first == 1) << "thread " << i << " row " << y;
            if (first == 0) continue;
            ASSERT_EQ(taker[static_cast<size_t>(y)], -1) << "row " << y << " by two threads";
            taker[static_cast<size_t>(y)] = i;
        }
        EXPECT_TRUE(frames[static_cast<size_t>(i)]->PaddingIntact()) << "thread " << i;
    }
    for (int32_t k = 0; k < ChunkCount(c.shift_index); ++k) {
        const RowChunk rows = Chunk(c.shift_index, k);
        for (int32_t y = rows.begin; y < rows.end; ++y) {
            ASSERT_NE(taker[static_cast<size_t>(y)], -1) << "row " << y << " by no thread";
            ASSERT_EQ(taker[static_cast<size_t>(y)], taker[static_cast<size_t>(rows.begin)])
                << "chunk " << k << " split between threads";
        }
    }
}

// Threads sharing one frame: the first pass clears a stale scratch image as
// it goes, and passes of further shifts each add one term to every pixel.
TEST_P(SharedPass, PassesInTurnGiveEveryPixelOneTermEach) {
    const SharedCase& c = GetParam();
    MakeFrame(c.width, c.height);
    Fill(*frame_, kStale);
    std::vector<FrameInfo> infos = {Info()};
    constexpr int kPasses = 3;
    for (int k = 0; k < kPasses; ++k) {
        ShiftPassInfo pass = Pass((c.shift_index + k) % 64, 1, k == 0 ? 1 : 0);
        RunTogether(infos, c.threads, pass);
    }
    const std::vector<int> terms = Terms();
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x)
            ASSERT_EQ(terms[static_cast<size_t>(y * c.width + x)], kPasses) << x << "," << y;
    EXPECT_TRUE(frame_->PaddingIntact());
}

INSTANTIATE_TEST_SUITE_P(Threads, SharedPass,
                         ::testing::Values(SharedCase{40, 32, 0, 2}, SharedCase{45, 40, 2, 3},
                                           SharedCase{130, 97, 63, 8}, SharedCase{64, 200, 5, 8},
                                           SharedCase{24, 17, 9, 16}, SharedCase{40, 15, 0, 4},
                                           SharedCase{5, 3, 30, 8}));

TEST_F(BlockGrid, DcIsNotShrunkInAUniformFrame) {
    // Soft thresholding by 1500 would take the DC of 8000 down to 6500.
    Build({.mode = 0, .threshold = 0, .strength = 1500});
    MakeFrame(16, 16);
    ShiftPassInfo pass = Pass(0, 0);
    FrameInfo info = Info();
    AccumulateRowChunk(info, pass, 1);  // the one block row, rows 4..11
    EXPECT_EQ(frame_->Scratch(3, 4).y, 1000);
    EXPECT_EQ(frame_->Scratch(10, 11).cb, -1000);
    EXPECT_EQ(frame_->Scratch(2, 4).y, 1000);  // the left strip's border term
    EXPECT_EQ(frame_->Scratch(3, 3).y, 0);     // a row of another chunk
}

}  // namespace
}  // namespace tessolve
