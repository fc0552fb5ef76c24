// Inputs of the smoother's kernels: the real tables of both modes for many
// settings and every radius, line lengths around the vector widths, random,
// extreme and alternating samples, and columns of every short height with
// bands at their top, bottom and middle, so that every end rule of the
// vertical taps meets the pairing of rows.
#include "kernel_check/line_kernel_entries.h"

#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel_check/sample_patterns.h"
#include "velmar/diff_tables.h"

namespace kernel_check {
namespace {

using velmar::DiffTableSettings;
using velmar::LineKernels;
using velmar::PassTables;
using LineCall = KernelCall<LineKernels>;

// Samples after a kernel's output that it must leave alone.
constexpr size_t kGuardSamples = 24;
constexpr int16_t kGuardSample = 0x5A5A;

// The difference table and spatial kernel of one setting, as the plug-in builds them.
struct PassTableSet {
    DiffTableSettings settings;
    std::vector<int32_t> diff = std::vector<int32_t>(velmar::kDiffTableEntries);
    std::vector<int32_t> kernel = std::vector<int32_t>(velmar::kSpatialKernelSize);
    PassTables pass{};

    explicit PassTableSet(const DiffTableSettings& s) : settings(s) {
        velmar::BuildDiffTablesInto(s, diff.data(), kernel.data());
        pass = PassTables{diff.data() + velmar::kDiffTableReach, kernel.data() + s.radius, s.radius};
    }
};

using TableSets = std::vector<PassTableSet>;

std::string Describe(const DiffTableSettings& s) {
    return "radius " + std::to_string(s.radius) + ", strength " + std::to_string(s.strength) + ", threshold " +
           std::to_string(s.threshold) + (s.use_exp != 0 ? ", exp curve" : ", rational curve") + ", blur " +
           std::to_string(s.blur);
}

// For every radius: the defaults, the weakest and strongest thresholds and
// both curves of one mode (flux for 0, guided for 1).
std::shared_ptr<const TableSets> TablesOfMode(int32_t guided) {
    auto sets = std::make_shared<TableSets>();
    for (int32_t r = 1; r <= velmar::kMaxRadius; ++r) {
        const DiffTableSettings flux[] = {{0, 100, 100, r, 1, 100}, {0, 100, 1, r, 1, 1}, {0, 73, 240, r, 0, 100}};
        const DiffTableSettings guided_sets[] = {
            {1, 100, 100, r, 1, 100}, {1, 100, 240, r, 0, 37}, {1, 55, 1, r, 1, 1}};
        for (const DiffTableSettings& s : guided == 0 ? flux : guided_sets) sets->emplace_back(s);
    }
    return sets;
}

// Every length up to 40 pixels, then lengths around and past the widest
// vectors, and rows whose inner run crosses one and two tiles of 512 samples.
std::vector<int> LineLengths() {
    std::vector<int> lengths;
    for (int n = 1; n <= 40; ++n) lengths.push_back(n);
    for (int n : {63, 64, 65, 131, 181, 350}) lengths.push_back(n);
    return lengths;
}

std::vector<int16_t> OutputWithGuard(size_t count) {
    std::vector<int16_t> out(count + kGuardSamples, kGuardSample);
    // Distinct values inside the output, so that a sample left unwritten differs.
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(0x3C3C + 7 * i);
    return out;
}

// Builds the call that runs `run` on `buffers`, which then live as long as the call.
template <typename Buffers>
LineCall MakeCall(std::shared_ptr<Buffers> buffers, std::string input, int pixels,
                  void (*run)(const LineKernels&, Buffers&)) {
    LineCall call;
    call.input = std::move(input);
    call.pixels = pixels;
    call.element_bytes = sizeof(int16_t);
    call.Writes(buffers->out.data(), buffers->out.size() * sizeof(int16_t));
    call.run = [b = buffers.get(), run](const LineKernels& k) { run(k, *b); };
    call.owned = std::move(buffers);
    return call;
}

// --- Horizontal kernels: one row -------------------------------------------------

struct HorizontalRow {
    std::shared_ptr<const TableSets> tables_owner;
    const PassTables* tables = nullptr;  // null for the blur
    int width = 0;
    std::vector<int16_t> in, guide, out;
};

using HorizontalRun = void (*)(const LineKernels&, HorizontalRow&);

void RunFluxH(const LineKernels& k, HorizontalRow& r) { k.flux_row_h(r.in.data(), r.out.data(), r.width, *r.tables); }
void RunGuidedH(const LineKernels& k, HorizontalRow& r) {
    k.guided_row_h(r.in.data(), r.guide.data(), r.out.data(), r.width, *r.tables);
}
void RunBlurH(const LineKernels& k, HorizontalRow& r) { k.blur_row_h(r.in.data(), r.out.data(), r.width); }

LineCall HorizontalCall(std::shared_ptr<const TableSets> tables, const PassTableSet* set, int width,
                        SamplePattern pattern, uint32_t seed, HorizontalRun run) {
    std::mt19937 rng(seed);
    auto row = std::make_shared<HorizontalRow>();
    const size_t count = static_cast<size_t>(3 * width);
    row->tables = set != nullptr ? &set->pass : nullptr;
    row->tables_owner = std::move(tables);
    row->width = width;
    row->in = PatternSamples(pattern, count, rng);
    row->guide =
        PatternSamples(pattern == SamplePattern::kNoise ? SamplePattern::kNoise : SamplePattern::kRandom, count, rng);
    row->out = OutputWithGuard(count);
    std::string input = (set != nullptr ? Describe(set->settings) + ", " : std::string()) + "width " +
                        std::to_string(width) + ", " + PatternName(pattern) + " samples, seed " + std::to_string(seed);
    return MakeCall(std::move(row), std::move(input), width, run);
}

// Flux or guided: every table set of the mode × length × pattern.
template <int32_t kGuided, HorizontalRun kRun>
InputSet<LineKernels> WeightedHorizontalInputs() {
    std::shared_ptr<const TableSets> tables = TablesOfMode(kGuided);
    const std::vector<int> lengths = LineLengths();
    constexpr int kPatterns = std::size(kSamplePatterns);
    const int count = static_cast<int>(tables->size() * lengths.size()) * kPatterns;
    return {count, [tables, lengths](int i) {
                const int pattern = i % kPatterns, width = i / kPatterns % static_cast<int>(lengths.size());
                const int set = i / kPatterns / static_cast<int>(lengths.size());
                return HorizontalCall(tables, &(*tables)[static_cast<size_t>(set)], lengths[static_cast<size_t>(width)],
                                      kSamplePatterns[pattern], static_cast<uint32_t>(i), kRun);
            }};
}

// The blur reads no tables: length × pattern, many random rows of each.
constexpr int kBlurRepeats = 30;

InputSet<LineKernels> BlurHorizontalInputs() {
    const std::vector<int> lengths = LineLengths();
    constexpr int kPatterns = std::size(kSamplePatterns);
    const int count = static_cast<int>(lengths.size()) * kPatterns * kBlurRepeats;
    return {count, [lengths](int i) {
                const int pattern = i % kPatterns, width = i / kPatterns % static_cast<int>(lengths.size());
                return HorizontalCall(nullptr, nullptr, lengths[static_cast<size_t>(width)], kSamplePatterns[pattern],
                                      static_cast<uint32_t>(i), RunBlurH);
            }};
}

// --- Vertical kernels ---------------------------------------------------------------

// The blur's tap rows, for one output row.
struct VerticalRows {
    int count = 0;  // samples per row
    std::vector<std::vector<int16_t>> rows;
    std::vector<const int16_t*> taps;
    std::vector<int16_t> out;
};

void RunBlurV(const LineKernels& k, VerticalRows& r) { k.blur_row_v(r.taps.data(), r.out.data(), r.count); }

// A column image for the weighted kernels: `height` rows of the input and
// the guide, each row padded past its samples, and an output image whose
// rows outside the band, padding and guard must stay as they are.
struct ColumnImage {
    std::shared_ptr<const TableSets> tables_owner;
    const PassTables* tables = nullptr;
    velmar::ColumnBand band{};
    std::vector<int16_t> in, guide, out;
};

using ColumnRun = void (*)(const LineKernels&, ColumnImage&);

void RunFluxV(const LineKernels& k, ColumnImage& c) { k.flux_band_v(c.band, *c.tables); }
void RunGuidedV(const LineKernels& k, ColumnImage& c) { k.guided_band_v(c.band, *c.tables); }

// Distinct pitches, so that a kernel mixing them up reads or writes the wrong samples.
constexpr int kInPadding = 6, kGuidePadding = 3, kOutPadding = 9;

LineCall ColumnCall(std::shared_ptr<const TableSets> tables, const PassTableSet& set, int width, int height,
                    int y_begin, int y_end, SamplePattern pattern, SamplePattern guide_pattern, uint32_t seed,
                    ColumnRun run, std::string input) {
    std::mt19937 rng(seed);
    auto c = std::make_shared<ColumnImage>();
    const int count = 3 * width;
    const size_t rows = static_cast<size_t>(height);
    c->tables = &set.pass;
    c->tables_owner = std::move(tables);
    c->in = PatternSamples(pattern, rows * static_cast<size_t>(count + kInPadding), rng);
    c->guide = PatternSamples(guide_pattern, rows * static_cast<size_t>(count + kGuidePadding), rng);
    c->out = OutputWithGuard(rows * static_cast<size_t>(count + kOutPadding));
    c->band = velmar::ColumnBand{.in = c->in.data(),
                                 .guide = c->guide.data(),
                                 .out = c->out.data(),
                                 .in_pitch = count + kInPadding,
                                 .guide_pitch = count + kGuidePadding,
                                 .out_pitch = count + kOutPadding,
                                 .count = count,
                                 .height = height,
                                 .y_begin = y_begin,
                                 .y_end = y_end};
    LineCall call;
    call.input = std::move(input);
    call.pixels = width * (y_end - y_begin);
    call.element_bytes = sizeof(int16_t);
    call.Writes(c->out.data(), c->out.size() * sizeof(int16_t));
    call.run = [image = c.get(), run](const LineKernels& k) { run(k, *image); };
    call.owned = std::move(c);
    return call;
}

struct ColumnCase {
    int set, height, y_begin, y_end;
    SamplePattern pattern;
};

// Widths of the checked columns: short ones, the vector widths, and past
// one strip of 2048 samples.
constexpr int kColumnWidths[] = {1, 3, 5, 6, 11, 16, 22, 43, 86, 91, 171, 700};

// Flux or guided: every table set × height up to 3r + 2 × band × pattern.
// The bands take the whole column, its first and last row, a run in its
// middle and one that starts mid-column and reaches the bottom.
template <int32_t kGuided, ColumnRun kRun>
InputSet<LineKernels> WeightedVerticalInputs() {
    std::shared_ptr<const TableSets> tables = TablesOfMode(kGuided);
    auto cases = std::make_shared<std::vector<ColumnCase>>();
    for (size_t set = 0; set < tables->size(); ++set) {
        const int radius = (*tables)[set].settings.radius;
        for (int h = 1; h <= 3 * radius + 2; ++h) {
            const int bands[][2] = {{0, h}, {0, 1}, {h - 1, h}, {h / 3, h - h / 3}, {(radius + 1) / 2 % h, h}};
            for (const auto& band : bands) {
                if (band[0] >= band[1]) continue;
                for (SamplePattern pattern : kSamplePatterns)
                    cases->push_back({static_cast<int>(set), h, band[0], band[1], pattern});
            }
        }
    }
    return {static_cast<int>(cases->size()), [tables, cases](int i) {
                const ColumnCase& c = (*cases)[static_cast<size_t>(i)];
                const PassTableSet& set = (*tables)[static_cast<size_t>(c.set)];
                // One width per band, all patterns on it, the next band the next width.
                const size_t band_index = static_cast<size_t>(i) / std::size(kSamplePatterns);
                const int width = kColumnWidths[band_index % std::size(kColumnWidths)];
                // The guide is noise mostly, sometimes as wild as the samples.
                const SamplePattern guide = i % 3 == 0 ? c.pattern : SamplePattern::kNoise;
                std::string input = Describe(set.settings) + ", width " + std::to_string(width) + ", height " +
                                    std::to_string(c.height) + ", rows " + std::to_string(c.y_begin) + ".." +
                                    std::to_string(c.y_end) + ", " + PatternName(c.pattern) + " samples, " +
                                    PatternName(guide) + " guide, seed " + std::to_string(i);
                return ColumnCall(tables, set, width, c.height, c.y_begin, c.y_end, c.pattern, guide,
                                  static_cast<uint32_t>(i), kRun, std::move(input));
            }};
}

// The blur's five taps as the end rules of a column give them: all
// different, mirrored about the top row, clamped to it, and repeats.
struct BlurTapLayout {
    const char* name;
    int rows[5];
};
constexpr BlurTapLayout kBlurTapLayouts[] = {{"five rows", {0, 1, 2, 3, 4}},
                                             {"mirrored at the top", {2, 1, 0, 1, 2}},
                                             {"clamped at the top", {0, 0, 1, 2, 3}},
                                             {"mixed repeats", {0, 1, 1, 2, 0}},
                                             {"one row", {0, 0, 0, 0, 0}}};
constexpr int kBlurVerticalRepeats = 24;

InputSet<LineKernels> BlurVerticalInputs() {
    const std::vector<int> lengths = LineLengths();
    constexpr int kPatterns = std::size(kSamplePatterns), kLayouts = std::size(kBlurTapLayouts);
    const int inputs = static_cast<int>(lengths.size()) * kPatterns * kLayouts * kBlurVerticalRepeats;
    return {inputs, [lengths](int i) {
                const SamplePattern pattern = kSamplePatterns[i % kPatterns];
                const BlurTapLayout& layout = kBlurTapLayouts[i / kPatterns % kLayouts];
                const int width = lengths[static_cast<size_t>(i / kPatterns / kLayouts) % lengths.size()];
                std::mt19937 rng(static_cast<uint32_t>(i));
                auto rows = std::make_shared<VerticalRows>();
                const size_t samples = static_cast<size_t>(3 * width);
                rows->count = 3 * width;
                for (int k = 0; k < 5; ++k) rows->rows.push_back(PatternSamples(pattern, samples, rng));
                for (int k : layout.rows) rows->taps.push_back(rows->rows[static_cast<size_t>(k)].data());
                rows->out = OutputWithGuard(samples);
                return MakeCall(std::move(rows),
                                "width " + std::to_string(width) + ", " + PatternName(pattern) + " samples, taps " +
                                    layout.name + ", seed " + std::to_string(i),
                                width, RunBlurV);
            }};
}

// --- Benchmark inputs: rows of a 1920-pixel frame --------------------------------

constexpr int kBenchWidth = 1920;

// A smooth ramp with noise, as in a real frame; the guide is a calmer copy.
std::vector<int16_t> BenchRow(std::mt19937& rng, double noise_sigma) {
    std::normal_distribution<double> noise(0.0, noise_sigma);
    std::vector<int16_t> row(3 * kBenchWidth);
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<int16_t>(2000 + static_cast<double>(i / 4) + noise(rng));
    return row;
}

std::string BenchInputName(const PassTableSet* set) {
    return set != nullptr ? "radius:" + std::to_string(set->settings.radius) : "";
}

// One row, with the tables of `set` (none for the blur).
LineCall HorizontalBenchCall(std::shared_ptr<const TableSets> tables, const PassTableSet* set, HorizontalRun run) {
    std::mt19937 rng(3);
    auto row = std::make_shared<HorizontalRow>();
    row->tables_owner = std::move(tables);
    row->tables = set != nullptr ? &set->pass : nullptr;
    row->width = kBenchWidth;
    row->in = BenchRow(rng, 60.0);
    row->guide = BenchRow(rng, 15.0);
    row->out = OutputWithGuard(row->in.size());
    return MakeCall(std::move(row), BenchInputName(set), kBenchWidth, run);
}

// The blur's five tap rows.
LineCall BlurVerticalBenchCall() {
    std::mt19937 rng(3);
    auto rows = std::make_shared<VerticalRows>();
    rows->count = 3 * kBenchWidth;
    for (int k = 0; k < 5; ++k) rows->rows.push_back(BenchRow(rng, 60.0));
    for (int k = 0; k < 5; ++k) rows->taps.push_back(rows->rows[static_cast<size_t>(k)].data());
    rows->out = OutputWithGuard(static_cast<size_t>(rows->count));
    return MakeCall(std::move(rows), "", kBenchWidth, RunBlurV);
}

// A band of 16 rows in the middle of a column, as a worker takes them.
constexpr int kBenchBandRows = 16;

LineCall VerticalBenchCall(std::shared_ptr<const TableSets> tables, const PassTableSet* set, ColumnRun run) {
    std::mt19937 rng(3);
    auto c = std::make_shared<ColumnImage>();
    const int height = kBenchBandRows + 4 * velmar::kMaxRadius;
    const int count = 3 * kBenchWidth;
    for (int y = 0; y < height; ++y) {
        const std::vector<int16_t> row = BenchRow(rng, 60.0), guide = BenchRow(rng, 15.0);
        c->in.insert(c->in.end(), row.begin(), row.end());
        c->guide.insert(c->guide.end(), guide.begin(), guide.end());
    }
    c->out = OutputWithGuard(c->in.size());
    c->tables = &set->pass;
    c->tables_owner = std::move(tables);
    const int y_begin = 2 * velmar::kMaxRadius;
    c->band = velmar::ColumnBand{.in = c->in.data(),
                                 .guide = c->guide.data(),
                                 .out = c->out.data(),
                                 .in_pitch = count,
                                 .guide_pitch = count,
                                 .out_pitch = count,
                                 .count = count,
                                 .height = height,
                                 .y_begin = y_begin,
                                 .y_end = y_begin + kBenchBandRows};
    LineCall call;
    call.input = BenchInputName(set);
    call.pixels = kBenchWidth * kBenchBandRows;
    call.element_bytes = sizeof(int16_t);
    call.Writes(c->out.data(), c->out.size() * sizeof(int16_t));
    call.run = [image = c.get(), run](const LineKernels& k) { run(k, *image); };
    call.owned = std::move(c);
    return call;
}

// The default settings of one mode at radius 1, 3 and 5.
template <int32_t kGuided>
std::shared_ptr<const TableSets> BenchTables() {
    auto tables = std::make_shared<TableSets>();
    for (int32_t r : {1, 3, 5}) tables->emplace_back(DiffTableSettings{kGuided, 100, 100, r, 1, 100});
    return tables;
}

template <int32_t kGuided, HorizontalRun kRun>
InputSet<LineKernels> WeightedHorizontalBench() {
    const auto tables = BenchTables<kGuided>();
    return {static_cast<int>(tables->size()),
            [tables](int i) { return HorizontalBenchCall(tables, &(*tables)[static_cast<size_t>(i)], kRun); }};
}

template <int32_t kGuided, ColumnRun kRun>
InputSet<LineKernels> WeightedVerticalBench() {
    const auto tables = BenchTables<kGuided>();
    return {static_cast<int>(tables->size()),
            [tables](int i) { return VerticalBenchCall(tables, &(*tables)[static_cast<size_t>(i)], kRun); }};
}

InputSet<LineKernels> BlurHorizontalBench() {
    return {1, [](int) { return HorizontalBenchCall(nullptr, nullptr, RunBlurH); }};
}

InputSet<LineKernels> BlurVerticalBench() {
    return {1, [](int) { return BlurVerticalBenchCall(); }};
}

const LineKernelEntry kEntries[] = {
    {"flux_row_h", SlotPorted<&LineKernels::flux_row_h>, WeightedHorizontalInputs<0, RunFluxH>,
     WeightedHorizontalBench<0, RunFluxH>},
    {"flux_band_v", SlotPorted<&LineKernels::flux_band_v>, WeightedVerticalInputs<0, RunFluxV>,
     WeightedVerticalBench<0, RunFluxV>},
    {"guided_row_h", SlotPorted<&LineKernels::guided_row_h>, WeightedHorizontalInputs<1, RunGuidedH>,
     WeightedHorizontalBench<1, RunGuidedH>},
    {"guided_band_v", SlotPorted<&LineKernels::guided_band_v>, WeightedVerticalInputs<1, RunGuidedV>,
     WeightedVerticalBench<1, RunGuidedV>},
    {"blur_row_h", SlotPorted<&LineKernels::blur_row_h>, BlurHorizontalInputs, BlurHorizontalBench},
    {"blur_row_v", SlotPorted<&LineKernels::blur_row_v>, BlurVerticalInputs, BlurVerticalBench},
};

}  // namespace

std::span<const LineKernelEntry> LineKernelEntries() { return kEntries; }

}  // namespace kernel_check
