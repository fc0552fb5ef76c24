// Inputs of the denoiser's kernels: random, extreme and structured blocks
// in the value ranges each kernel meets, odd row strides, every family of
// shrink settings with the real table and with one whose entries differ
// from the rule, and weights at the edges of every form of the term.
#include "kernel_check/block_kernel_entries.h"

#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel_check/block_patterns.h"
#include "tessolve/shrink_table.h"

namespace kernel_check {
namespace {

using tessolve::Block8x8;
using tessolve::BlockKernels;
using tessolve::ShrinkLookup;
using tessolve::ShrinkSettings;
using BlockCall = KernelCall<BlockKernels>;

constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kReach = tessolve::kShrinkTableReach;

// The three planes of one block.
struct Planes {
    Block8x8 p[3];
};

// Builds the call that runs `run` on `buffers`, which then live as long as the call.
template <typename Buffers>
BlockCall MakeCall(std::shared_ptr<Buffers> buffers, std::string input, int pixels, int element_bytes,
                   void (*run)(const BlockKernels&, Buffers&)) {
    BlockCall call;
    call.input = std::move(input);
    call.pixels = pixels;
    call.element_bytes = element_bytes;
    buffers->RegisterWrites(call);
    call.run = [b = buffers.get(), run](const BlockKernels& k) { run(k, *b); };
    call.owned = std::move(buffers);
    return call;
}

// Random samples with the extremes and their neighbours common.
std::vector<int16_t> RandomSamples(size_t count, std::mt19937& rng) {
    std::vector<int16_t> v(count);
    std::uniform_int_distribution<int> any(-32768, 32767), pick(0, 7);
    const int16_t extremes[] = {-32768, 32767, -32767, 32766, 0, -1};
    for (int16_t& s : v) s = pick(rng) < 2 ? extremes[pick(rng) % 6] : static_cast<int16_t>(any(rng));
    return v;
}

// --- load_block ------------------------------------------------------------------

struct LoadBuffers {
    std::vector<int16_t> samples;
    ptrdiff_t stride = 0;
    size_t start = 0;
    Planes out;
    void RegisterWrites(BlockCall& call) { call.Writes(out.p, sizeof(out.p)); }
};

void RunLoad(const BlockKernels& k, LoadBuffers& b) {
    k.load_block(b.samples.data() + b.start, b.stride, &b.out.p[0], &b.out.p[1], &b.out.p[2]);
}

struct LoadCase {
    int pitch, x, pattern;
};

InputSet<BlockKernels> LoadInputs() {
    auto cases = std::make_shared<std::vector<LoadCase>>();
    for (int pitch : {8, 9, 11, 13, 33})
        for (int x = 0; x + 8 <= pitch; x += 3)
            for (int k = 0; k < kBlockPatternCount; ++k) cases->push_back({pitch, x, k});
    return {static_cast<int>(cases->size()), [cases](int i) {
                const LoadCase& c = (*cases)[static_cast<size_t>(i)];
                std::mt19937 rng(static_cast<uint32_t>(i));
                auto b = std::make_shared<LoadBuffers>();
                b->stride = 3 * c.pitch;
                b->start = static_cast<size_t>(3 * c.x);
                // The block ends the buffer, so that reading past it is caught
                // by the address sanitizer.
                b->samples = RandomSamples(static_cast<size_t>(7 * b->stride + 3 * (c.x + 8)), rng);
                for (int plane = 0; plane < 3; ++plane) {
                    const auto v =
                        PatternValues(kBlockPatterns[(c.pattern + plane) % kBlockPatternCount], -32768, 32767, rng);
                    for (int e = 0; e < 64; ++e)
                        b->samples[static_cast<size_t>((e / 8) * b->stride + 3 * (c.x + e % 8) + plane)] =
                            static_cast<int16_t>(v[static_cast<size_t>(e)]);
                }
                // Outside the 16-bit range: an element left unwritten shows.
                std::memset(b->out.p, 0x11, sizeof(b->out.p));
                return MakeCall(std::move(b),
                                "pitch " + std::to_string(c.pitch) + ", x " + std::to_string(c.x) + ", " +
                                    PatternName(kBlockPatterns[c.pattern]) + " block, seed " + std::to_string(i),
                                64, 4, RunLoad);
            }};
}

// --- The transforms, in place on three planes --------------------------------------

struct TransformBuffers {
    Planes planes;
    void RegisterWrites(BlockCall& call) { call.Writes(planes.p, sizeof(planes.p)); }
};

template <void (*BlockKernels::*kSlot)(Block8x8*, Block8x8*, Block8x8*)>
void RunTransform(const BlockKernels& k, TransformBuffers& b) {
    (k.*kSlot)(&b.planes.p[0], &b.planes.p[1], &b.planes.p[2]);
}

// Value ranges the transforms meet: samples, the coefficients of the second
// Walsh-Hadamard application, and a wider range still inside 32 bits.
struct Range {
    const char* name;
    int32_t lo, hi;
};
constexpr Range kTransformRanges[] = {
    {"samples", -32768, 32767}, {"coefficients", -262144, 262144}, {"wide", -(1 << 22), 1 << 22}};
constexpr int kTransformRepeats = 40;
constexpr int kTransformInputs = static_cast<int>(std::size(kTransformRanges)) * kTransformRepeats * kBlockPatternCount;

// Each plane with its own pattern, rotated so that every pattern meets every plane.
template <void (*BlockKernels::*kSlot)(Block8x8*, Block8x8*, Block8x8*)>
BlockCall TransformCall(int i) {
    const Range& range = kTransformRanges[i / (kTransformRepeats * kBlockPatternCount)];
    const int rep = i / kBlockPatternCount % kTransformRepeats, k = i % kBlockPatternCount;
    std::mt19937 rng(static_cast<uint32_t>(i));
    auto b = std::make_shared<TransformBuffers>();
    std::string patterns;
    for (int plane = 0; plane < 3; ++plane) {
        const BlockPattern pattern = kBlockPatterns[(k + plane * (rep % 3 + 1)) % kBlockPatternCount];
        b->planes.p[plane] = PatternBlock(pattern, range.lo, range.hi, rng);
        patterns += std::string(plane == 0 ? "" : "/") + PatternName(pattern);
    }
    return MakeCall(std::move(b), std::string(range.name) + " " + patterns + " blocks, seed " + std::to_string(i), 64,
                    4, RunTransform<kSlot>);
}

template <void (*BlockKernels::*kSlot)(Block8x8*, Block8x8*, Block8x8*)>
InputSet<BlockKernels> TransformInputs() {
    return {kTransformInputs, TransformCall<kSlot>};
}

// A DC coefficient alone inverts to DC / 8 everywhere: multiples of 4 land
// on halves, where only the rounding rule decides.
constexpr int kDcTies = 1001;  // DC -2000, -1996, ..., 2000

InputSet<BlockKernels> InverseDctInputs() {
    return {kTransformInputs + kDcTies, [](int i) {
                if (i < kTransformInputs) return TransformCall<&BlockKernels::inverse_dct_ycbcr>(i);
                const int32_t dc = -2000 + 4 * (i - kTransformInputs);
                auto b = std::make_shared<TransformBuffers>();
                for (int plane = 0; plane < 3; ++plane) {
                    std::memset(b->planes.p[plane].v, 0, sizeof(b->planes.p[plane].v));
                    b->planes.p[plane].v[0] = dc + plane;
                }
                return MakeCall(std::move(b), "DC " + std::to_string(dc) + " alone", 64, 4,
                                RunTransform<&BlockKernels::inverse_dct_ycbcr>);
            }};
}

// --- shrink_block --------------------------------------------------------------------

// One shrink table: the real one for the settings, with the rule's constants
// for kernels that compute entries instead of reading them, or a doctored one
// whose entries differ from the rule and whose lookup has no such constants,
// which shows whether an entry or the rule was used.
struct ShrinkTable {
    ShrinkSettings settings;
    bool doctored;
    std::vector<int32_t> entries = std::vector<int32_t>(tessolve::kShrinkTableEntries);

    ShrinkTable(const ShrinkSettings& s, bool doctor) : settings(s), doctored(doctor) {
        tessolve::BuildShrinkTableInto(s, entries.data());
        if (doctored)
            for (int32_t c = -kReach; c <= kReach; ++c) entries[static_cast<size_t>(c + kReach)] = (c * 7) ^ 0x55;
    }
    ShrinkLookup lookup() const {
        return doctored ? ShrinkLookup{entries.data() + kReach, settings, {}}
                        : tessolve::ShrinkLookupOf(entries.data() + kReach, settings);
    }
};

// Both modes with the defaults, each control at its ends, keep levels on
// and just off a square, and a strength past the arithmetic's limit (the
// table is read).
constexpr ShrinkSettings kShrinkSettings[] = {
    {1, 200, 50}, {0, 200, 50}, {0, 0, 1500}, {1, 0, 0},   {1, 1500, 1500},
    {0, 1500, 1}, {1, 0, 1500}, {1, 1, 1},    {1, 49, 48}, {1, 200, tessolve::kShrinkArithmeticStrengthLimit + 1}};

struct ShrinkBuffers {
    std::shared_ptr<const std::vector<ShrinkTable>> tables;
    ShrinkLookup lookup{};
    Planes planes;  // the benchmark shrinks all three; the checker only the first
    int count = 1;
    void RegisterWrites(BlockCall& call) { call.Writes(planes.p, sizeof(Block8x8) * static_cast<size_t>(count)); }
};

void RunShrink(const BlockKernels& k, ShrinkBuffers& b) {
    for (int plane = 0; plane < b.count; ++plane) k.shrink_block(&b.planes.p[plane], b.lookup);
}

// Coefficient blocks: patterns inside the table, a little beyond it and far
// beyond it; then one edge value at each position in turn, the rest inside.
constexpr int kShrinkRepeats = 4;
constexpr int kShrinkPatternBlocks = kBlockPatternCount * kShrinkRepeats * 3;
constexpr int32_t kShrinkEdges[] = {-kReach - 1, -kReach, kReach, kReach + 1, -262144, 262144, kInt32Min, kInt32Max};
constexpr int kShrinkBlocks = kShrinkPatternBlocks + static_cast<int>(std::size(kShrinkEdges)) * 64;

std::string ShrinkBlock(int b, std::mt19937& rng, Block8x8* block) {
    if (b < kShrinkPatternBlocks) {
        const BlockPattern pattern = kBlockPatterns[b / (kShrinkRepeats * 3)];
        const int32_t reach[] = {kReach, 1500, 262144};
        const int32_t r = reach[b % 3];
        *block = PatternBlock(pattern, -r, r, rng);
        return std::string(PatternName(pattern)) + " block within ±" + std::to_string(r);
    }
    const int edge = (b - kShrinkPatternBlocks) / 64, at = (b - kShrinkPatternBlocks) % 64;
    std::uniform_int_distribution<int32_t> inside(-kReach, kReach);
    for (int32_t& v : block->v) v = inside(rng);
    block->v[at] = kShrinkEdges[edge];
    return std::to_string(kShrinkEdges[edge]) + " at coefficient " + std::to_string(at);
}

InputSet<BlockKernels> ShrinkInputs() {
    auto tables = std::make_shared<std::vector<ShrinkTable>>();
    for (const ShrinkSettings& s : kShrinkSettings)
        for (bool doctored : {false, true}) tables->emplace_back(s, doctored);
    return {static_cast<int>(tables->size()) * kShrinkBlocks, [tables](int i) {
                const ShrinkTable& table = (*tables)[static_cast<size_t>(i / kShrinkBlocks)];
                std::mt19937 rng(static_cast<uint32_t>(i));
                auto b = std::make_shared<ShrinkBuffers>();
                b->tables = tables;
                b->lookup = table.lookup();
                const std::string block = ShrinkBlock(i % kShrinkBlocks, rng, &b->planes.p[0]);
                const ShrinkSettings& s = table.settings;
                return MakeCall(std::move(b),
                                "mode " + std::to_string(s.mode) + ", threshold " + std::to_string(s.threshold) +
                                    ", strength " + std::to_string(s.strength) +
                                    (table.doctored ? ", doctored table, " : ", ") + block + ", seed " +
                                    std::to_string(i),
                                64, 4, RunShrink);
            }};
}

// --- Accumulation --------------------------------------------------------------------

// The shift weights of 1, 2, 3, 4, 64 shifts and a lone 1, then weights at
// the edges of the forms in which the vector kernels compute the term.
constexpr int32_t kWeights[] = {65537, 32769, 21846, 16385, 1025, 1,      0,      32767,     32768,
                                65535, 65536, 98303, 98304, -1,   -32768, -32769, kInt32Max, kInt32Min};
constexpr int kWeightCount = static_cast<int>(std::size(kWeights));

struct AccumulateBuffers {
    Planes planes;
    std::vector<int16_t> samples;  // all of it compared: nothing outside the block may change
    size_t start = 0;
    ptrdiff_t stride = 0;
    int32_t weight = 0;
    void RegisterWrites(BlockCall& call) { call.Writes(samples.data(), samples.size() * sizeof(int16_t)); }
};

void RunAccumulateBlock(const BlockKernels& k, AccumulateBuffers& b) {
    k.accumulate_block(&b.planes.p[0], &b.planes.p[1], &b.planes.p[2], b.samples.data() + b.start, b.stride, b.weight);
}

// Reconstructions: in and beyond the 16-bit range, the whole 32-bit range,
// and blocks of only the values where the limit and the term's floor matter.
constexpr Range kAccumulateRanges[] = {
    {"int16", -32768, 32767}, {"near", -40000, 40000}, {"wide", -262144, 262144}, {"int32", kInt32Min, kInt32Max}};
constexpr int kRangeBlocks = static_cast<int>(std::size(kAccumulateRanges)) * kBlockPatternCount;
constexpr int kSpecialBlocks = 8;
constexpr int kReconstructions = kRangeBlocks + kSpecialBlocks;
constexpr int kAccumulatePitches[] = {8, 9, 13, 33};

std::string Reconstruction(int n, std::mt19937& rng, Planes* planes) {
    if (n < kRangeBlocks) {
        const Range& range = kAccumulateRanges[n / kBlockPatternCount];
        const int k = n % kBlockPatternCount;
        for (int plane = 0; plane < 3; ++plane)
            planes->p[plane] = PatternBlock(kBlockPatterns[(k + plane) % kBlockPatternCount], range.lo, range.hi, rng);
        return std::string(range.name) + " " + PatternName(kBlockPatterns[k]) + " blocks";
    }
    const int32_t special[] = {-32769, -32768, -32767, -2, -1, 0, 1, 32766, 32767, 32768};
    std::uniform_int_distribution<int> pick(0, 9);
    for (Block8x8& b : planes->p)
        for (int32_t& v : b.v) v = special[pick(rng)];
    return "blocks of the limits' neighbours";
}

InputSet<BlockKernels> AccumulateBlockInputs() {
    constexpr int kPitches = static_cast<int>(std::size(kAccumulatePitches));
    return {kWeightCount * kPitches * kReconstructions, [](int i) {
                const int n = i % kReconstructions;
                const int pitch = kAccumulatePitches[i / kReconstructions % kPitches];
                const int32_t weight = kWeights[i / kReconstructions / kPitches];
                const int x = n % (pitch - 7);
                std::mt19937 rng(static_cast<uint32_t>(i));
                auto b = std::make_shared<AccumulateBuffers>();
                const std::string planes = Reconstruction(n, rng, &b->planes);
                b->stride = 3 * pitch;
                b->start = static_cast<size_t>(3 * x);
                b->weight = weight;
                b->samples = RandomSamples(static_cast<size_t>(7 * b->stride + 3 * (x + 8)), rng);
                return MakeCall(std::move(b),
                                "weight " + std::to_string(weight) + ", pitch " + std::to_string(pitch) + ", x " +
                                    std::to_string(x) + ", " + planes + ", seed " + std::to_string(i),
                                64, 2, RunAccumulateBlock);
            }};
}

struct RowBuffers {
    std::vector<int16_t> source, samples;
    size_t offset = 0;
    int count = 0;
    int32_t weight = 0;
    void RegisterWrites(BlockCall& call) { call.Writes(samples.data(), samples.size() * sizeof(int16_t)); }
};

void RunAccumulateRow(const BlockKernels& k, RowBuffers& b) {
    k.accumulate_row(b.source.data() + b.offset, b.samples.data() + b.offset, b.count, b.weight);
}

// Every count up to 50 samples, one of 45 pixels and a row of 1921 pixels,
// each at three misalignments.
std::vector<int> RowCounts() {
    std::vector<int> counts;
    for (int count = 0; count <= 50; ++count) counts.push_back(count);
    for (int count : {3 * 45, 3 * 1920 + 3}) counts.push_back(count);
    return counts;
}
constexpr int kRowOffsets[] = {0, 1, 5};

InputSet<BlockKernels> AccumulateRowInputs() {
    const std::vector<int> counts = RowCounts();
    constexpr int kOffsets = static_cast<int>(std::size(kRowOffsets));
    return {kWeightCount * static_cast<int>(counts.size()) * kOffsets, [counts](int i) {
                const int offset = kRowOffsets[i % kOffsets];
                const int count = counts[static_cast<size_t>(i / kOffsets) % counts.size()];
                const int32_t weight = kWeights[static_cast<size_t>(i / kOffsets) / counts.size()];
                std::mt19937 rng(static_cast<uint32_t>(i));
                auto b = std::make_shared<RowBuffers>();
                b->offset = static_cast<size_t>(offset);
                b->count = count;
                b->weight = weight;
                b->source = RandomSamples(static_cast<size_t>(count + offset), rng);
                // Samples past the row belong to the output: they must stay.
                b->samples = RandomSamples(static_cast<size_t>(count + offset + 7), rng);
                return MakeCall(std::move(b),
                                "weight " + std::to_string(weight) + ", count " + std::to_string(count) + ", offset " +
                                    std::to_string(offset) + ", seed " + std::to_string(i),
                                count / 3, 2, RunAccumulateRow);
            }};
}

// --- block_row ----------------------------------------------------------------------

struct BlockRowBuffers {
    std::shared_ptr<const std::vector<ShrinkTable>> tables;
    ShrinkLookup lookup{};
    std::vector<int16_t> source;
    std::vector<int16_t> sums;  // all of it compared: nothing outside the row's blocks may change
    size_t start = 0;
    ptrdiff_t stride = 0;
    int32_t blocks = 0;
    tessolve::BlockTransform transform = tessolve::BlockTransform::kDct;
    int32_t weight = 0;
    void RegisterWrites(BlockCall& call) { call.Writes(sums.data(), sums.size() * sizeof(int16_t)); }
};

void RunBlockRow(const BlockKernels& k, BlockRowBuffers& b) {
    k.block_row(b.source.data() + b.start, b.sums.data() + b.start, b.stride, b.blocks, b.transform, b.lookup,
                b.weight);
}

// Sample ranges of a row's planes: the whole 16-bit range, whose blocks
// reach coefficients beyond the shrink table, and a picture's noise around
// a level, where the shrink's zones decide.
constexpr Range kRowSampleRanges[] = {{"int16", -32768, 32767}, {"picture", 1200, 2800}};
constexpr int kRowSampleRangeCount = static_cast<int>(std::size(kRowSampleRanges));
// Odd and even counts, so that blocks both come in pairs and stand alone.
constexpr int32_t kRowBlockCounts[] = {1, 2, 3, 4, 5};
constexpr int kRowBlockCountCount = static_cast<int>(std::size(kRowBlockCounts));

InputSet<BlockKernels> BlockRowInputs() {
    auto tables = std::make_shared<std::vector<ShrinkTable>>();
    for (const ShrinkSettings& s : kShrinkSettings)
        for (bool doctored : {false, true}) tables->emplace_back(s, doctored);
    constexpr int per_table = 2 * kWeightCount * kRowSampleRangeCount;
    return {static_cast<int>(tables->size()) * per_table, [tables](int i) {
                const ShrinkTable& table = (*tables)[static_cast<size_t>(i / per_table)];
                const int n = i % per_table;
                const auto transform = n % 2 == 0 ? tessolve::BlockTransform::kDct : tessolve::BlockTransform::kWht;
                const int32_t weight = kWeights[n / 2 % kWeightCount];
                const Range& range = kRowSampleRanges[n / 2 / kWeightCount];
                const int32_t blocks = kRowBlockCounts[i % kRowBlockCountCount];
                // The row starts at pixel x of a row `spare` pixels longer than its blocks.
                const int x = i % 3, spare = x + i / 3 % 4;
                std::mt19937 rng(static_cast<uint32_t>(i));
                auto b = std::make_shared<BlockRowBuffers>();
                b->tables = tables;
                b->lookup = table.lookup();
                b->transform = transform;
                b->weight = weight;
                b->blocks = blocks;
                b->stride = 3 * (8 * blocks + spare);
                b->start = static_cast<size_t>(3 * x);
                // The last block ends both buffers, so that reading or
                // writing past it is caught by the address sanitizer.
                const size_t size = static_cast<size_t>(7 * b->stride + 3 * (x + 8 * blocks));
                b->source = RandomSamples(size, rng);
                b->sums = RandomSamples(size, rng);
                std::string patterns;
                for (int32_t block = 0; block < blocks; ++block)
                    for (int plane = 0; plane < 3; ++plane) {
                        const BlockPattern pattern = kBlockPatterns[(i + 3 * block + plane) % kBlockPatternCount];
                        const auto v = PatternValues(pattern, range.lo, range.hi, rng);
                        for (int e = 0; e < 64; ++e)
                            b->source[b->start +
                                      static_cast<size_t>((e / 8) * b->stride + 3 * (8 * block + e % 8) + plane)] =
                                static_cast<int16_t>(v[static_cast<size_t>(e)]);
                        if (block == 0) patterns += std::string(plane == 0 ? "" : "/") + PatternName(pattern);
                    }
                const ShrinkSettings& s = table.settings;
                return MakeCall(std::move(b),
                                std::string(transform == tessolve::BlockTransform::kDct ? "DCT" : "WHT") + ", mode " +
                                    std::to_string(s.mode) + ", threshold " + std::to_string(s.threshold) +
                                    ", strength " + std::to_string(s.strength) +
                                    (table.doctored ? ", doctored table" : "") + ", weight " + std::to_string(weight) +
                                    ", " + std::to_string(blocks) + " blocks at x " + std::to_string(x) + " of pitch " +
                                    std::to_string(b->stride / 3) + ", " + range.name + " " + patterns +
                                    " first block, seed " + std::to_string(i),
                                64 * blocks, 2, RunBlockRow);
            }};
}

// --- Benchmark inputs: blocks of a noisy flat area ----------------------------------

constexpr int kBenchPitch = 64;  // pixels per row of the benchmark strip

struct BenchData {
    std::vector<int16_t> samples = std::vector<int16_t>(3 * kBenchPitch * 8);
    std::vector<ShrinkTable> tables;
    Planes coefficients;  // the strip's first block after the forward DCT

    BenchData() {
        std::mt19937 rng(9);
        std::normal_distribution<double> noise(0.0, 80.0);
        for (int16_t& s : samples) s = static_cast<int16_t>(2000 + noise(rng));
        tables.emplace_back(ShrinkSettings{1, 200, 50}, false);
        Planes& c = coefficients;
        tessolve::kScalarKernels.load_block(samples.data(), 3 * kBenchPitch, &c.p[0], &c.p[1], &c.p[2]);
        tessolve::kScalarKernels.forward_dct_ycbcr(&c.p[0], &c.p[1], &c.p[2]);
    }
};

std::shared_ptr<const BenchData> SharedBenchData() {
    static const auto data = std::make_shared<const BenchData>();
    return data;
}

InputSet<BlockKernels> LoadBench() {
    return {1, [](int) {
                auto b = std::make_shared<LoadBuffers>();
                b->samples = SharedBenchData()->samples;
                b->stride = 3 * kBenchPitch;
                return MakeCall(std::move(b), "", 64, 4, RunLoad);
            }};
}

template <void (*BlockKernels::*kSlot)(Block8x8*, Block8x8*, Block8x8*)>
InputSet<BlockKernels> TransformBench() {
    // Every transform keeps its values bounded when run again on its output.
    return {1, [](int) {
                auto b = std::make_shared<TransformBuffers>();
                b->planes = SharedBenchData()->coefficients;
                return MakeCall(std::move(b), "", 64, 4, RunTransform<kSlot>);
            }};
}

InputSet<BlockKernels> ShrinkBench() {
    return {1, [](int) {
                auto b = std::make_shared<ShrinkBuffers>();
                const auto data = SharedBenchData();
                b->lookup = data->tables[0].lookup();
                b->planes = data->coefficients;
                b->count = 3;
                return MakeCall(std::move(b), "ycbcr", 64, 4, RunShrink);
            }};
}

InputSet<BlockKernels> AccumulateBlockBench() {
    return {1, [](int) {
                auto b = std::make_shared<AccumulateBuffers>();
                const auto data = SharedBenchData();
                b->planes = data->coefficients;
                b->samples = data->samples;
                b->stride = 3 * kBenchPitch;
                b->weight = 16385;
                return MakeCall(std::move(b), "", 64, 2, RunAccumulateBlock);
            }};
}

InputSet<BlockKernels> AccumulateRowBench() {
    return {1, [](int) {
                auto b = std::make_shared<RowBuffers>();
                b->source = SharedBenchData()->samples;
                b->samples = SharedBenchData()->samples;
                b->count = 3 * 64;
                b->weight = 16385;
                return MakeCall(std::move(b), "pixels:64", 64, 2, RunAccumulateRow);
            }};
}

// A block row of the strip with either transform.
InputSet<BlockKernels> BlockRowBench() {
    return {2, [](int i) {
                auto b = std::make_shared<BlockRowBuffers>();
                const auto data = SharedBenchData();
                b->lookup = data->tables[0].lookup();
                b->source = data->samples;
                b->sums = data->samples;
                b->stride = 3 * kBenchPitch;
                b->blocks = kBenchPitch / 8 - 1;  // as a frame's grid, which ends short of the last pixel
                b->transform = i == 0 ? tessolve::BlockTransform::kDct : tessolve::BlockTransform::kWht;
                b->weight = 1025;  // 64 shifts
                return MakeCall(std::move(b), i == 0 ? "dct" : "wht", 64 * b->blocks, 2, RunBlockRow);
            }};
}

const BlockKernelEntry kEntries[] = {
    {"load_block", SlotPorted<&BlockKernels::load_block>, LoadInputs, LoadBench},
    {"wht_ycbcr", SlotPorted<&BlockKernels::wht_ycbcr>, TransformInputs<&BlockKernels::wht_ycbcr>,
     TransformBench<&BlockKernels::wht_ycbcr>},
    {"forward_dct_ycbcr", SlotPorted<&BlockKernels::forward_dct_ycbcr>,
     TransformInputs<&BlockKernels::forward_dct_ycbcr>, TransformBench<&BlockKernels::forward_dct_ycbcr>},
    {"inverse_dct_ycbcr", SlotPorted<&BlockKernels::inverse_dct_ycbcr>, InverseDctInputs,
     TransformBench<&BlockKernels::inverse_dct_ycbcr>},
    {"shrink_block", SlotPorted<&BlockKernels::shrink_block>, ShrinkInputs, ShrinkBench},
    {"accumulate_block", SlotPorted<&BlockKernels::accumulate_block>, AccumulateBlockInputs, AccumulateBlockBench},
    {"accumulate_row", SlotPorted<&BlockKernels::accumulate_row>, AccumulateRowInputs, AccumulateRowBench},
    {"block_row", SlotPorted<&BlockKernels::block_row>, BlockRowInputs, BlockRowBench},
};

}  // namespace

std::span<const BlockKernelEntry> BlockKernelEntries() { return kEntries; }

}  // namespace kernel_check
