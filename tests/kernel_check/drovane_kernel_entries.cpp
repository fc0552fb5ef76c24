// Inputs of the denoiser's kernels: host samples over the whole 16-bit
// range, sums over the whole 32-bit range and at the rounding halves, every
// row length up to 40 and past the vector widths, planes and bands with odd
// strides, blocks of structured and random values from noise-sized to far
// beyond any picture's, thresholds equal to coefficients, and a guard after
// every output that a kernel must leave alone.
#include "kernel_check/drovane_kernel_entries.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "drovane/transform_constants.h"

namespace kernel_check {
namespace {

using drovane::BlockKernels;
using drovane::CoefficientBlock;
using DrovaneCall = KernelCall<BlockKernels>;

// Number of guard elements placed after each kernel output. The guards are registered as part of
// the output, so a write past the kernel's range changes the compared bytes.
constexpr int kGuard = 16;
// Value that fills float outputs and their guards before a run. Float planes, bands and to_basis
// planes all start from it.
constexpr float kGuardFloat = -1234.5f;
// Value that fills the guard columns of column_idct_add's int32 sums. The in-range sums get random
// starting values instead.
constexpr int32_t kGuardInt = 0x5A5A5A5A;
// Row width of the benchmark inputs for the three row kernels.
constexpr int kBenchWidth = 1920;
constexpr int kBenchBlocks = 8;
// Columns timed by the column benchmarks. The benchmark's input stride is 264 + (1936 - 264) =
// 1936.
constexpr int kBenchColumns = 264;

// Order matters. RegisterWrites snapshots each output's present bytes as its initial contents, so
// the buffers must be completely filled first. The lambda keeps only a raw pointer taken before
// `buffers` is moved, so `owned` is what keeps it alive. The vectors must not be reallocated after
// this, or the registered pointers dangle. `element_bytes` arrives here as the entries' `cost`
// argument.
template <typename Buffers>
DrovaneCall MakeCall(std::shared_ptr<Buffers> buffers, std::string input, int pixels, int element_bytes,
                     void (*run)(const BlockKernels&, Buffers&)) {
    DrovaneCall call;
    call.input = std::move(input);
    call.pixels = pixels;
    call.element_bytes = element_bytes;
    buffers->RegisterWrites(call);
    call.run = [b = buffers.get(), run](const BlockKernels& k) { run(k, *b); };
    call.owned = std::move(buffers);
    return call;
}

// Every length up to 40, then lengths around the vector widths.
std::vector<int> Lengths() {
    // 40 short lengths plus 4 longer ones gives 44 lengths. Every checked input set built on
    // Lengths is indexed by these 44.
    std::vector<int> lengths;
    for (int n = 1; n <= 40; ++n) lengths.push_back(n);
    for (int n : {63, 64, 65, 131}) lengths.push_back(n);
    return lengths;
}

// Float contents as the kernels meet them, scaled to `scale`.
enum class Fill { kRandom, kNoise, kFlat, kRamp, kImpulse, kAlternating, kHalves, kTiny, kZero, kWide };
// Must stay index-for-index with kFillNames, since one fill index picks both the pattern and its
// name in the input description.
constexpr Fill kFills[] = {Fill::kRandom,      Fill::kNoise,  Fill::kFlat, Fill::kRamp, Fill::kImpulse,
                           Fill::kAlternating, Fill::kHalves, Fill::kTiny, Fill::kZero, Fill::kWide};
constexpr int kFillCount = static_cast<int>(std::size(kFills));
constexpr const char* kFillNames[] = {"random",      "noise",  "flat", "ramp", "impulse",
                                      "alternating", "halves", "tiny", "zero", "wide"};

// `level` is drawn once per call, so kNoise, kFlat and kRamp share one offset across the whole
// vector. Every fill draws it, so the rng advances even for patterns that ignore it. kImpulse puts
// its single spike at count / 3, e.g. index 21 of a 64-value block. kHalves gives exact .5 values
// such as -3.5 or 2.5. kZero puts -0.0 at every third position. kRamp climbs in steps of scale/64
// and repeats every 8 values.
std::vector<float> Floats(size_t count, Fill fill, float scale, std::mt19937& rng) {
    std::uniform_real_distribution<float> any(-scale, scale);
    std::normal_distribution<float> noise(0.0f, scale / 20.0f);
    std::vector<float> v(count);
    const float level = any(rng);
    for (size_t i = 0; i < count; ++i) {
        switch (fill) {
            case Fill::kRandom: v[i] = any(rng); break;
            case Fill::kNoise: v[i] = level + noise(rng); break;
            case Fill::kFlat: v[i] = level; break;
            case Fill::kRamp: v[i] = level + static_cast<float>(i % 8) * scale / 64.0f; break;
            case Fill::kImpulse: v[i] = i == count / 3 ? scale : 0.0f; break;
            case Fill::kAlternating: v[i] = (i % 2 == 0) ? scale : -scale; break;
            case Fill::kHalves: v[i] = std::floor(any(rng)) + 0.5f; break;
            case Fill::kTiny: v[i] = any(rng) * 1e-30f; break;
            case Fill::kZero: v[i] = (i % 3 == 0) ? -0.0f : 0.0f; break;
            case Fill::kWide: v[i] = any(rng) * 1e6f; break;
        }
    }
    return v;
}

std::vector<int16_t> Samples(size_t count, std::mt19937& rng) {
    // `pick` chooses the source of each sample. 0 (1 in 8) takes one of six extremes, 1 or 2 (2 in
    // 8) takes the whole int16 range, and 3 to 7 (5 in 8) takes the narrower picture range.
    std::uniform_int_distribution<int> any(-32768, 32767), pick(0, 7), picture(-2100, 4200);
    const int16_t extremes[] = {-32768, 32767, 0, -1, 4096, -2048};
    std::vector<int16_t> v(count);
    for (int16_t& s : v) {
        const int p = pick(rng);
        // The second `pick` draw is reduced modulo 6 to index the six extremes, so the first two
        // extremes come up twice as often.
        s = static_cast<int16_t>(p == 0 ? extremes[pick(rng) % 6] : (p < 3 ? any(rng) : picture(rng)));
    }
    return v;
}

// Sums as the passes leave them: a picture's range times 4 times up to 64
// shifts, the whole 32-bit range, and multiples of the divisor plus half of it.
std::vector<int32_t> Sums(size_t count, int kind, int32_t divisor, std::mt19937& rng) {
    // kind 0: sums of ordinary picture magnitude.
    std::uniform_int_distribution<int32_t> picture(-2'000'000, 2'000'000);
    // kind 1: anything int32 can hold, including both ends.
    std::uniform_int_distribution<int32_t> any(std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max());
    // The largest product, 40000 * 256, stays well inside int32. Example for kind 2 with divisor
    // 28 and quotient 5: 5 * 28 + 14 = 154, which divides to exactly 5.5 and so lands on a
    // rounding half.
    std::uniform_int_distribution<int32_t> quotient(-40000, 40000);
    std::vector<int32_t> v(count);
    for (int32_t& s : v) {
        switch (kind) {
            case 0: s = picture(rng); break;
            case 1: s = any(rng); break;
            default: s = quotient(rng) * divisor + divisor / 2; break;
        }
    }
    return v;
}
// Indexed by the same `kind` that Sums switches on.
constexpr const char* kSumKinds[] = {"picture sums", "any sums", "half-way sums"};
// Divisors tried for every row length and kind. The kernels receive them as floats.
constexpr int32_t kDivisors[] = {4, 8, 28, 64, 256};

template <typename T>
void AddGuard(std::vector<T>& v, T guard) {
    v.insert(v.end(), kGuard, guard);
}

// --- to_basis_row ------------------------------------------------------------------

struct ToBasisBuffers {
    // Input row with three samples per pixel, 3 * count in all, and no guard after it.
    std::vector<int16_t> samples;
    int count = 0;
    std::vector<float> planes[3];
    // Registers each whole plane, guard included, as output.
    void RegisterWrites(DrovaneCall& call) {
        for (auto& p : planes) call.Writes(p.data(), p.size() * sizeof(float));
    }
};

void RunToBasis(const BlockKernels& k, ToBasisBuffers& b) {
    k.to_basis_row(b.samples.data(), b.count, b.planes[0].data(), b.planes[1].data(), b.planes[2].data());
}

std::shared_ptr<ToBasisBuffers> ToBasisData(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    auto b = std::make_shared<ToBasisBuffers>();
    b->count = count;
    // The samples end the buffer: reading past them shows under the address sanitizer.
    b->samples = Samples(static_cast<size_t>(3 * count), rng);
    // Each plane holds `count` outputs followed by kGuard guard floats, all starting at
    // kGuardFloat.
    for (auto& p : b->planes) p.assign(static_cast<size_t>(count + kGuard), kGuardFloat);
    return b;
}

// 44 lengths times 4 repeats gives 176 inputs. Input i takes length i / 4 and seed i. For example,
// i = 10 gives lengths[2] = 3 pixels with seed 10.
InputSet<BlockKernels> ToBasisInputs() {
    const std::vector<int> lengths = Lengths();
    constexpr int kRepeats = 4;
    return {static_cast<int>(lengths.size()) * kRepeats, [lengths](int i) {
                const int count = lengths[static_cast<size_t>(i / kRepeats)];
                return MakeCall(ToBasisData(count, static_cast<uint32_t>(i)),
                                "pixels " + std::to_string(count) + ", seed " + std::to_string(i), count, 4,
                                RunToBasis);
            }};
}

InputSet<BlockKernels> ToBasisBench() {
    return {1, [](int) { return MakeCall(ToBasisData(kBenchWidth, 1), "pixels:1920", kBenchWidth, 4, RunToBasis); }};
}

// --- sums_to_plane_row -------------------------------------------------------------

struct PlaneRowBuffers {
    std::vector<int32_t> sums;
    int count = 0;
    // Passed to the kernel as a float, converted from the int32 divisor that shaped the sums.
    float divisor = 4.0f;
    std::vector<float> plane;
    void RegisterWrites(DrovaneCall& call) { call.Writes(plane.data(), plane.size() * sizeof(float)); }
};

void RunPlaneRow(const BlockKernels& k, PlaneRowBuffers& b) {
    k.sums_to_plane_row(b.sums.data(), b.count, b.divisor, b.plane.data());
}

std::shared_ptr<PlaneRowBuffers> PlaneRowData(int count, int kind, int32_t divisor, uint32_t seed) {
    std::mt19937 rng(seed);
    auto b = std::make_shared<PlaneRowBuffers>();
    b->count = count;
    b->divisor = static_cast<float>(divisor);
    b->sums = Sums(static_cast<size_t>(count), kind, divisor, rng);
    // `count` outputs followed by the guard, all starting at kGuardFloat.
    b->plane.assign(static_cast<size_t>(count + kGuard), kGuardFloat);
    return b;
}

// Every row length, kind of sums and divisor, for the kernels that read sums:
// MAKE(count, kind, divisor, seed) makes the buffers RUN hands the kernel.
template <typename Make, typename Run>
InputSet<BlockKernels> SumsRowInputs(Make make, int cost, Run run) {
    const std::vector<int> lengths = Lengths();
    constexpr int kKinds = 3, kDivisorCount = static_cast<int>(std::size(kDivisors));
    // 44 lengths times 3 kinds times 5 divisors gives 660 inputs. The divisor index varies
    // fastest, then the kind, then the length.
    return {static_cast<int>(lengths.size()) * kKinds * kDivisorCount, [lengths, make, cost, run](int i) {
                // Example i = 37: length lengths[37 / 15 = 2] = 3, kind 37 / 5 % 3 = 1 (any sums),
                // divisor kDivisors[37 % 5 = 2] = 28.
                const int count = lengths[static_cast<size_t>(i / (kKinds * kDivisorCount))];
                const int kind = i / kDivisorCount % kKinds;
                const int32_t divisor = kDivisors[i % kDivisorCount];
                return MakeCall(make(count, kind, divisor, static_cast<uint32_t>(i)),
                                std::string(kSumKinds[kind]) + ", divisor " + std::to_string(divisor) + ", pixels " +
                                    std::to_string(count) + ", seed " + std::to_string(i),
                                count, cost, run);
            }};
}

// Cost 4 because the output plane is made of floats.
InputSet<BlockKernels> PlaneRowInputs() { return SumsRowInputs(PlaneRowData, 4, RunPlaneRow); }

InputSet<BlockKernels> PlaneRowBench() {
    return {1, [](int) {
                return MakeCall(PlaneRowData(kBenchWidth, 0, 64, 1), "pixels:1920", kBenchWidth, 4, RunPlaneRow);
            }};
}

// --- from_basis_row -----------------------------------------------------------------

struct FromBasisBuffers {
    // Three rows of sums, one per plane. All three are drawn from the same kind and divisor by one
    // shared rng.
    std::vector<int32_t> sums[3];
    int count = 0;
    float divisor = 4.0f;
    std::vector<int16_t> samples;
    void RegisterWrites(DrovaneCall& call) { call.Writes(samples.data(), samples.size() * sizeof(int16_t)); }
};

void RunFromBasis(const BlockKernels& k, FromBasisBuffers& b) {
    k.from_basis_row(b.sums[0].data(), b.sums[1].data(), b.sums[2].data(), b.count, b.divisor, b.samples.data());
}

std::shared_ptr<FromBasisBuffers> FromBasisData(int count, int kind, int32_t divisor, uint32_t seed) {
    std::mt19937 rng(seed);
    auto b = std::make_shared<FromBasisBuffers>();
    b->count = count;
    b->divisor = static_cast<float>(divisor);
    for (auto& s : b->sums) s = Sums(static_cast<size_t>(count), kind, divisor, rng);
    // Three output samples per pixel plus the guard. Output and guard all start at one value, so
    // an unwritten sample keeps that value.
    b->samples.assign(static_cast<size_t>(3 * count + kGuard), int16_t{0x2A2A});
    return b;
}

// Cost 2 because the output is int16 samples.
InputSet<BlockKernels> FromBasisInputs() { return SumsRowInputs(FromBasisData, 2, RunFromBasis); }

InputSet<BlockKernels> FromBasisBench() {
    return {1, [](int) {
                return MakeCall(FromBasisData(kBenchWidth, 0, 64, 1), "pixels:1920", kBenchWidth, 2, RunFromBasis);
            }};
}

// --- column_dct and column_idct_add: 8 rows of `count` columns -------------------------

constexpr int kColumnCounts[] = {8, 16, 24, 32, 40, 264};
constexpr int kColumnCountNumber = static_cast<int>(std::size(kColumnCounts));
// Float fills are drawn in plus or minus these bounds.
constexpr float kScales[] = {8000.0f, 70000.0f};

// Exactly one of `band` and `sums` is filled, depending on the direction. RegisterWrites registers
// only the non-empty one.
struct ColumnBuffers {
    std::vector<float> in;  // the plane for column_dct, the band for column_idct_add
    ptrdiff_t in_stride = 0;
    int count = 0;
    std::vector<float> band;    // column_dct's output
    std::vector<int32_t> sums;  // column_idct_add's output
    ptrdiff_t out_stride = 0;
    void RegisterWrites(DrovaneCall& call) {
        if (!band.empty()) call.Writes(band.data(), band.size() * sizeof(float));
        if (!sums.empty()) call.Writes(sums.data(), sums.size() * sizeof(int32_t));
    }
};

void RunColumnDct(const BlockKernels& k, ColumnBuffers& b) {
    k.column_dct(b.in.data(), b.in_stride, b.count, b.band.data(), b.out_stride);
}

void RunColumnIdct(const BlockKernels& k, ColumnBuffers& b) {
    k.column_idct_add(b.in.data(), b.in_stride, b.count, b.sums.data(), b.out_stride);
}

// The input's rows `count + extra` apart, the output's `count + guard` apart:
// writing past `count` columns lands in a guard.
std::shared_ptr<ColumnBuffers> ColumnData(bool inverse, int count, int extra, Fill fill, float scale, uint32_t seed) {
    std::mt19937 rng(seed);
    auto b = std::make_shared<ColumnBuffers>();
    b->count = count;
    b->in_stride = count + extra;
    // Eight input rows, the last one holding only `count` values and no padding. A read past
    // `count` columns on row 7 therefore leaves the buffer. Example with count 8 and extra 3:
    // stride 11, so 7 * 11 + 8 = 85 floats.
    b->in = Floats(static_cast<size_t>(7 * b->in_stride + count), fill, scale, rng);
    b->out_stride = count + kGuard;
    const size_t out = static_cast<size_t>(8 * b->out_stride);
    if (inverse) {
        // column_idct_add adds into its output, so the in-range sums start from random values
        // rather than zero.
        std::uniform_int_distribution<int32_t> start(-3'000'000, 3'000'000);
        b->sums.resize(out);
        for (size_t i = 0; i < out; ++i)
            b->sums[i] = static_cast<ptrdiff_t>(i) % b->out_stride < count ? start(rng) : kGuardInt;
    } else {
        // column_dct overwrites its band, so every element, guard included, starts at kGuardFloat.
        b->band.assign(out, kGuardFloat);
    }
    return b;
}

template <bool kInverse>
InputSet<BlockKernels> ColumnInputs() {
    static constexpr int kExtras[] = {0, 3, 17};
    constexpr int kExtraCount = static_cast<int>(std::size(kExtras));
    constexpr int kScaleCount = static_cast<int>(std::size(kScales));
    constexpr int kRepeats = 3;
    // 6 column counts times 3 extras times 10 fills times 2 scales times 3 repeats gives 1080
    // inputs. The remainder after the scale is the repeat, which changes only the seed.
    return {kColumnCountNumber * kExtraCount * kFillCount * kScaleCount * kRepeats, [](int i) {
                int rest = i;
                // Mixed-radix decoding with the column count varying fastest, so neighbouring
                // inputs cover all column counts.
                const int count = kColumnCounts[rest % kColumnCountNumber];
                rest /= kColumnCountNumber;
                const int extra = kExtras[rest % kExtraCount];
                rest /= kExtraCount;
                const int fill = rest % kFillCount;
                rest /= kFillCount;
                const float scale = kScales[rest % kScaleCount];
                return MakeCall(ColumnData(kInverse, count, extra, kFills[fill], scale, static_cast<uint32_t>(i)),
                                std::string(kFillNames[fill]) + " values to " + std::to_string(scale) + ", " +
                                    std::to_string(count) + " columns, stride " + std::to_string(count + extra) +
                                    ", seed " + std::to_string(i),
                                8 * count, 4, kInverse ? RunColumnIdct : RunColumnDct);
            }};
}

template <bool kInverse>
InputSet<BlockKernels> ColumnBench() {
    return {1, [](int) {
                // The benchmark reads its 264 columns out of rows 1936 floats apart, as in a wide
                // plane.
                return MakeCall(ColumnData(kInverse, kBenchColumns, 1936 - kBenchColumns, Fill::kNoise, 8000.0f, 1),
                                "columns:264", 8 * kBenchColumns, 4, kInverse ? RunColumnIdct : RunColumnDct);
            }};
}

// --- The block kernels: runs of `count` blocks -----------------------------------------

constexpr int kMaxBlocks = 9;

struct BlockBuffers {
    std::vector<float> band;  // row_dct's input, row_idct_add's output
    ptrdiff_t band_stride = 0;
    int count = 0;
    std::vector<CoefficientBlock> blocks;  // coefficients: output or input
    std::vector<CoefficientBlock> pilot;
    // Filled only by BlockBench. Only RunWienerFromStart reads it.
    std::vector<CoefficientBlock> start;  // the coefficients every timed run starts from
    // hard_threshold reads it as its threshold. wiener_shrink reads it as sigma squared.
    float parameter = 0.0f;               // threshold or sigma squared
    bool writes_band = false;
    // row_idct_add writes the band. row_dct writes the blocks, and the threshold and the shrink
    // change the blocks in place.
    void RegisterWrites(DrovaneCall& call) {
        if (writes_band)
            call.Writes(band.data(), band.size() * sizeof(float));
        else
            call.Writes(blocks.data(), blocks.size() * sizeof(CoefficientBlock));
    }
};

void RunRowDct(const BlockKernels& k, BlockBuffers& b) {
    k.row_dct(b.band.data(), b.band_stride, b.count, b.blocks.data());
}
void RunRowIdct(const BlockKernels& k, BlockBuffers& b) {
    k.row_idct_add(b.blocks.data(), b.count, b.band.data(), b.band_stride);
}
void RunThreshold(const BlockKernels& k, BlockBuffers& b) { k.hard_threshold(b.blocks.data(), b.count, b.parameter); }
void RunWiener(const BlockKernels& k, BlockBuffers& b) {
    k.wiener_shrink(b.blocks.data(), b.pilot.data(), b.count, b.parameter);
}
// Timed over and over on one buffer the shrink would scale its coefficients
// down into subnormal numbers, which no frame meets: the benchmark starts
// every run from the same coefficients, and its time includes that copy.
void RunWienerFromStart(const BlockKernels& k, BlockBuffers& b) {
    b.blocks = b.start;
    RunWiener(k, b);
}

std::vector<CoefficientBlock> Blocks(int count, Fill fill, float scale, std::mt19937& rng) {
    // One block past the run, which the kernels must leave as it is.
    std::vector<CoefficientBlock> blocks(static_cast<size_t>(count + 1));
    // Each block draws its own 64 values, so each has its own `level` for the level-based fills.
    for (CoefficientBlock& block : blocks) {
        const std::vector<float> v = Floats(64, fill, scale, rng);
        std::memcpy(block.v, v.data(), sizeof(block.v));
    }
    return blocks;
}

enum class BlockSlot { kRowDct, kRowIdct, kThreshold, kWiener };

std::shared_ptr<BlockBuffers> BlockData(BlockSlot slot, int count, Fill fill, float scale, float parameter,
                                        uint32_t seed) {
    std::mt19937 rng(seed);
    auto b = std::make_shared<BlockBuffers>();
    b->count = count;
    b->parameter = parameter;
    // Each band row holds 8 * count columns plus 8 to 12 columns of padding that varies with the
    // seed. Example: count 2 with seed 7 gives 16 + 8 + 2 = 26.
    b->band_stride = 8 * count + 8 + static_cast<int>(seed % 5);
    b->blocks = Blocks(count, fill, scale, rng);
    if (slot == BlockSlot::kRowDct || slot == BlockSlot::kRowIdct) {
        // row_dct reads the band in the input's pattern. row_idct_add adds into the band, so it
        // starts from random values.
        b->band = Floats(static_cast<size_t>(8 * b->band_stride), slot == BlockSlot::kRowDct ? fill : Fill::kRandom,
                         scale, rng);
        b->writes_band = slot == BlockSlot::kRowIdct;
    }
    if (slot == BlockSlot::kWiener) {
        // Pilots near the noisy coefficients, with zeros among them.
        b->pilot = b->blocks;
        // The pilot's offsets have standard deviation sqrt(sigma squared). For 1e9 that is about
        // 31623.
        std::normal_distribution<float> off(0.0f, std::sqrt(parameter));
        for (CoefficientBlock& block : b->pilot)
            for (float& v : block.v) v = rng() % 9 == 0 ? 0.0f : v + off(rng);
    }
    if (slot == BlockSlot::kThreshold) {
        // Coefficients exactly at the threshold, and at minus it.
        for (CoefficientBlock& block : b->blocks)
            for (int i = 0; i < 64; i += 5) block.v[i] = (i % 2 == 0) ? parameter : -parameter;
    }
    return b;
}

// Thresholds and variances of the controls' range (sigma 0.1 to 50 levels,
// threshold 1 to 6 sigma), and 0.
constexpr float kThresholds[] = {0.0f, 4.3f, 86.7f, 433.7f, 4818.0f};
// Variances for wiener_shrink, paired by index with kThresholds.
constexpr float kVariances[] = {2.58f, 645.0f, 25802.0f, 645042.0f, 1e9f};

InputSet<BlockKernels> BlockInputs(BlockSlot slot, void (*run)(const BlockKernels&, BlockBuffers&)) {
    constexpr int kParameters = 5;
    constexpr int kRepeats = 2;
    // 9 counts times 10 fills times 2 scales times 5 parameters times 2 repeats gives 1800 inputs.
    const int total = kMaxBlocks * kFillCount * static_cast<int>(std::size(kScales)) * kParameters * kRepeats;
    return {total, [slot, run](int i) {
                int rest = i;
                // Example i = 95: count 1 + 95 % 9 = 6, fill 10 % 10 = 0 (random), scale
                // kScales[1] = 70000, parameter index 0.
                const int count = 1 + rest % kMaxBlocks;
                rest /= kMaxBlocks;
                const int fill = rest % kFillCount;
                rest /= kFillCount;
                const float scale = kScales[rest % 2];
                rest /= 2;
                const int p = rest % kParameters;
                const float parameter = slot == BlockSlot::kWiener ? kVariances[p] : kThresholds[p];
                return MakeCall(BlockData(slot, count, kFills[fill], scale, parameter, static_cast<uint32_t>(i)),
                                std::string(kFillNames[fill]) + " values to " + std::to_string(scale) + ", " +
                                    std::to_string(count) + " blocks, parameter " + std::to_string(parameter) +
                                    ", seed " + std::to_string(i),
                                64 * count, 4, run);
            }};
}

InputSet<BlockKernels> BlockBench(BlockSlot slot, void (*run)(const BlockKernels&, BlockBuffers&)) {
    return {1, [slot, run](int) {
                // The benchmarks take the middle parameter: threshold 86.7 or variance 25802.
                const float parameter = slot == BlockSlot::kWiener ? kVariances[2] : kThresholds[2];
                auto b = BlockData(slot, kBenchBlocks, Fill::kNoise, 8000.0f, parameter, 1);
                // Snapshot taken after BlockData has filled the blocks. RunWienerFromStart
                // restores it before every timed run.
                b->start = b->blocks;
                // The name marks that the Wiener timing includes the copy from `start`.
                return MakeCall(std::move(b), slot == BlockSlot::kWiener ? "blocks:8,copied" : "blocks:8",
                                64 * kBenchBlocks, 4, run);
            }};
}

InputSet<BlockKernels> RowDctInputs() { return BlockInputs(BlockSlot::kRowDct, RunRowDct); }
InputSet<BlockKernels> RowDctBench() { return BlockBench(BlockSlot::kRowDct, RunRowDct); }
InputSet<BlockKernels> RowIdctInputs() { return BlockInputs(BlockSlot::kRowIdct, RunRowIdct); }
InputSet<BlockKernels> RowIdctBench() { return BlockBench(BlockSlot::kRowIdct, RunRowIdct); }
InputSet<BlockKernels> ThresholdInputs() { return BlockInputs(BlockSlot::kThreshold, RunThreshold); }
InputSet<BlockKernels> ThresholdBench() { return BlockBench(BlockSlot::kThreshold, RunThreshold); }
InputSet<BlockKernels> WienerInputs() { return BlockInputs(BlockSlot::kWiener, RunWiener); }
InputSet<BlockKernels> WienerBench() { return BlockBench(BlockSlot::kWiener, RunWienerFromStart); }

// One entry per BlockKernels slot. Each entry pairs the slot name, the test that the slot is
// filled, the checked inputs and the benchmark inputs.
const DrovaneKernelEntry kEntries[] = {
    {"to_basis_row", SlotPorted<&BlockKernels::to_basis_row>, ToBasisInputs, ToBasisBench},
    {"sums_to_plane_row", SlotPorted<&BlockKernels::sums_to_plane_row>, PlaneRowInputs, PlaneRowBench},
    {"from_basis_row", SlotPorted<&BlockKernels::from_basis_row>, FromBasisInputs, FromBasisBench},
    {"column_dct", SlotPorted<&BlockKernels::column_dct>, ColumnInputs<false>, ColumnBench<false>},
    {"row_dct", SlotPorted<&BlockKernels::row_dct>, RowDctInputs, RowDctBench},
    {"hard_threshold", SlotPorted<&BlockKernels::hard_threshold>, ThresholdInputs, ThresholdBench},
    {"wiener_shrink", SlotPorted<&BlockKernels::wiener_shrink>, WienerInputs, WienerBench},
    {"row_idct_add", SlotPorted<&BlockKernels::row_idct_add>, RowIdctInputs, RowIdctBench},
    {"column_idct_add", SlotPorted<&BlockKernels::column_idct_add>, ColumnInputs<true>, ColumnBench<true>},
};

}  // namespace

// A view of the static table, valid for the life of the program.
std::span<const DrovaneKernelEntry> DrovaneKernelEntries() { return kEntries; }

}  // namespace kernel_check
