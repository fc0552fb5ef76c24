#include "drovane/frame_steps.h"

#include <cstring>

#include "frame/fp_mode.h"

namespace drovane {

namespace {

constexpr int32_t kChunkRows = 8;
// Blocks transformed together: the coefficients of both passes stay in the
// first-level cache.
constexpr int32_t kRunBlocks = 8;
// Columns of a block row whose blocks go through one set of bands; the
// bands (8 rows each) stay in the first- and second-level caches.
constexpr int32_t kTileColumns = 256;
constexpr int32_t kBandStride = kTileColumns + 8;

// Runs `step(chunk)` for every chunk of [0, chunks) the thread can take, in
// the default floating-point mode whatever mode the host's thread is in.
template <typename Step>
void TakeChunks(StepJob& job, int32_t chunks, Step step) {
    const pluginkit::FpState caller = pluginkit::EnterDefaultFpMode();
    for (int32_t chunk = job.next_chunk.fetch_add(1, std::memory_order_relaxed); chunk < chunks;
         chunk = job.next_chunk.fetch_add(1, std::memory_order_relaxed))
        step(chunk);
    pluginkit::RestoreFpMode(caller);
}

// The first block of a grid with offset d that reaches into the picture,
// in padded coordinates (the picture starts at kMargin).
int32_t FirstBlock(int32_t d) { return d > 0 ? d : kMargin; }

// Blocks from `first` on that start inside the picture (before length + kMargin).
int32_t BlockCount(int32_t first, int32_t length) { return (length + kMargin - first + 7) / 8; }

void ClearSums(const Workspace& ws, int32_t padded_row) {
    for (int p = 0; p < 3; ++p)
        std::memset(ws.sums[p] + static_cast<ptrdiff_t>(padded_row) * ws.stride, 0,
                    static_cast<size_t>(ws.stride) * sizeof(int32_t));
}

// One block row of the phase's grids, tile by tile and plane by plane: the
// column transforms of the tile once for all the phase's grids, then every
// run of blocks of every grid whose blocks start in the tile, added into one
// band that the column inverse adds into the sums. A block reaches at most
// 7 columns past its tile, so a tile's bands are that much wider.
void PassBlockRow(const StepJob& job, int32_t top) {
    const Workspace& ws = *job.ws;
    const BlockKernels& k = *job.kernels;
    float noisy_band[8 * kBandStride];
    float pilot_band[8 * kBandStride];
    float sum_band[8 * kBandStride];
    CoefficientBlock noisy[kRunBlocks];
    CoefficientBlock pilot[kRunBlocks];
    const ptrdiff_t row = static_cast<ptrdiff_t>(top) * ws.stride;
    const int32_t starts_end = ws.width + kMargin;  // every block starts before this column
    for (int32_t x0 = 0; x0 < starts_end; x0 += kTileColumns) {
        // A multiple of 8: the stride is a multiple of 16.
        const int32_t columns = ws.stride - x0 < kBandStride ? ws.stride - x0 : kBandStride;
        const int32_t tile_end = x0 + kTileColumns < starts_end ? x0 + kTileColumns : starts_end;
        for (int p = 0; p < 3; ++p) {
            k.column_dct(ws.noisy[p] + row + x0, ws.stride, columns, noisy_band, kBandStride);
            if (job.wiener != 0) k.column_dct(ws.pilot[p] + row + x0, ws.stride, columns, pilot_band, kBandStride);
            std::memset(sum_band, 0, sizeof(sum_band));
            for (int32_t s = 0; s < job.phase.count; ++s) {
                const int32_t first = FirstBlock(job.phase.dx[s]);
                const int32_t start = first >= x0 ? first : first + (x0 - first + 7) / 8 * 8;
                for (int32_t x = start; x < tile_end; x += 8 * kRunBlocks) {
                    const int32_t blocks = (tile_end - x + 7) / 8;
                    const int32_t run = blocks < kRunBlocks ? blocks : kRunBlocks;
                    const int32_t local = x - x0;
                    k.row_dct(noisy_band + local, kBandStride, run, noisy);
                    if (job.wiener != 0) {
                        k.row_dct(pilot_band + local, kBandStride, run, pilot);
                        // The brightness plane keeps its blocks' means: zero is
                        // black there, not a likely value to shrink towards.
                        float means[kRunBlocks];
                        for (int32_t i = 0; i < run; ++i) means[i] = noisy[i].v[0];
                        k.wiener_shrink(noisy, pilot, run, job.sigma2);
                        if (p == 0)
                            for (int32_t i = 0; i < run; ++i) noisy[i].v[0] = means[i];
                    } else {
                        k.hard_threshold(noisy, run, job.threshold);
                    }
                    k.row_idct_add(noisy, run, sum_band + local, kBandStride);
                }
            }
            k.column_idct_add(sum_band, kBandStride, columns, ws.sums[p] + row + x0, ws.stride);
        }
    }
}

}  // namespace

void FRAME_CDECL LoadWorker(int, int, void* frame_ptr, void* job_ptr) {
    const auto& f = *static_cast<const FrameInfo*>(frame_ptr);
    auto& job = *static_cast<StepJob*>(job_ptr);
    const Workspace& ws = *job.ws;
    TakeChunks(job, (ws.rows + kChunkRows - 1) / kChunkRows, [&](int32_t chunk) {
        const int32_t end = (chunk + 1) * kChunkRows < ws.rows ? (chunk + 1) * kChunkRows : ws.rows;
        for (int32_t row = chunk * kChunkRows; row < end; ++row) {
            ClearSums(ws, row);
            const int32_t y = row - kMargin;
            if (y < 0 || y >= ws.height) continue;
            const ptrdiff_t at = OffsetOf(ws, 0, y);
            job.kernels->to_basis_row(reinterpret_cast<const int16_t*>(f.edit + static_cast<ptrdiff_t>(y) * f.pitch),
                                      ws.width, ws.noisy[0] + at, ws.noisy[1] + at, ws.noisy[2] + at);
            for (int p = 0; p < 3; ++p) MirrorColumns(ws.noisy[p] + at, ws.width);
        }
    });
}

void FRAME_CDECL PassWorker(int, int, void*, void* job_ptr) {
    auto& job = *static_cast<StepJob*>(job_ptr);
    const int32_t first = FirstBlock(job.phase.dy);
    TakeChunks(job, BlockCount(first, job.ws->height), [&](int32_t chunk) { PassBlockRow(job, first + 8 * chunk); });
}

void FRAME_CDECL PilotWorker(int, int, void*, void* job_ptr) {
    auto& job = *static_cast<StepJob*>(job_ptr);
    const Workspace& ws = *job.ws;
    TakeChunks(job, (ws.rows + kChunkRows - 1) / kChunkRows, [&](int32_t chunk) {
        const int32_t end = (chunk + 1) * kChunkRows < ws.rows ? (chunk + 1) * kChunkRows : ws.rows;
        for (int32_t row = chunk * kChunkRows; row < end; ++row) {
            const int32_t y = row - kMargin;
            if (y >= 0 && y < ws.height) {
                const ptrdiff_t at = OffsetOf(ws, 0, y);
                for (int p = 0; p < 3; ++p) {
                    job.kernels->sums_to_plane_row(ws.sums[p] + at, ws.width, job.divisor, ws.pilot[p] + at);
                    MirrorColumns(ws.pilot[p] + at, ws.width);
                }
            }
            ClearSums(ws, row);
        }
    });
}

void FRAME_CDECL StoreWorker(int, int, void* frame_ptr, void* job_ptr) {
    const auto& f = *static_cast<const FrameInfo*>(frame_ptr);
    auto& job = *static_cast<StepJob*>(job_ptr);
    const Workspace& ws = *job.ws;
    TakeChunks(job, (ws.height + kChunkRows - 1) / kChunkRows, [&](int32_t chunk) {
        const int32_t end = (chunk + 1) * kChunkRows < ws.height ? (chunk + 1) * kChunkRows : ws.height;
        for (int32_t y = chunk * kChunkRows; y < end; ++y) {
            const ptrdiff_t at = OffsetOf(ws, 0, y);
            job.kernels->from_basis_row(ws.sums[0] + at, ws.sums[1] + at, ws.sums[2] + at, ws.width, job.divisor,
                                        reinterpret_cast<int16_t*>(f.edit + static_cast<ptrdiff_t>(y) * f.pitch));
        }
    });
}

}  // namespace drovane
