// Inputs of the colour conversion's row loops: chroma lines of every short
// length and some past the vector widths, both subsampling factors and
// every siting (so the resampler's coefficients are the real ones, ends
// included), values in range, far out of range and at the rounding edges,
// and each matrix and code depth. Outputs carry a guard after their end.
#include "kernel_check/colour_row_entries.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "colour/chroma_resampler.h"
#include "kernel_check/sample_patterns.h"

namespace kernel_check {
namespace {

using yc::ConversionRows;
using RowCall = KernelCall<ConversionRows>;

// Output vectors run kGuard elements past what a call should fill, prefilled with kGuardValue for
// doubles or 0x5A5A for codes and pixels; MakeCall registers their full size, guard included, as
// written.
constexpr size_t kGuard = 8;
constexpr double kGuardValue = 1234.5;
// Benchmark rows are 1920 wide; the lanes-of-codes benchmark uses half of that, 960, as its line
// length.
constexpr int kBenchWidth = 1920;

// Every length up to 40, then lengths around and past the vector widths.
std::vector<int> Lengths() {
    // 44 lengths in all: 1 through 40, then 63, 64, 65 and 131.
    std::vector<int> lengths;
    for (int n = 1; n <= 40; ++n) lengths.push_back(n);
    for (int n : {63, 64, 65, 131}) lengths.push_back(n);
    return lengths;
}

// A chroma line: subsampling factor and where its first sample sits.
struct Line {
    int log2_factor;
    double offset;
};
// Six lines: factor 2 (log2 1) sited at 0, 0.5 and 1.0, and factor 4 (log2 2) sited at 0, 1.5 and
// 3.0.
constexpr Line kLines[] = {{1, 0.0}, {1, 0.5}, {1, 1.0}, {2, 0.0}, {2, 1.5}, {2, 3.0}};

std::string Describe(const Line& line, int full_length) {
    // std::to_string prints doubles with six decimals, so {2, 1.5} at length 100 reads "factor 4,
    // offset 1.500000, full length 100".
    return "factor " + std::to_string(1 << line.log2_factor) + ", offset " + std::to_string(line.offset) +
           ", full length " + std::to_string(full_length);
}

// Doubles as the loops meet them: mostly in range, with values far out of
// it and exact halves, where rounding and clamping decide.
std::vector<double> Values(size_t count, double range, std::mt19937& rng) {
    std::uniform_real_distribution<double> in_range(-range, range);
    std::vector<double> values(count);
    for (size_t i = 0; i < count; ++i) {
        // One draw in eight is scaled by 40, landing up to ±81920 for range 2048; one in eight
        // becomes floor(x) + 0.5; the other six stay uniform in [-range, range).
        switch (rng() % 8) {
            case 0: values[i] = in_range(rng) * 40.0; break;
            case 1: values[i] = std::floor(in_range(rng)) + 0.5; break;
            default: values[i] = in_range(rng); break;
        }
    }
    return values;
}

template <typename T>
std::vector<T> Guarded(std::vector<T> values, T guard) {
    // The vector is taken by value, so the caller's values are moved in and returned with kGuard
    // copies of `guard` appended.
    values.insert(values.end(), kGuard, guard);
    return values;
}

// Everything one call reads and writes; each slot uses what it needs.
struct RowBuffers {
    // Owns the coefficients that the solve, interpolate and tent-line calls pass to their kernels.
    std::unique_ptr<yc::ChromaResampler> resampler;
    int n = 0;
    // Count of lines side by side; tent_rows reuses it as its tap count.
    int lanes = 1;
    // Element stride between rows or between a lane's successive samples, depending on the slot.
    ptrdiff_t step = 1;
    // Blend weights of the first and second line in chroma_to_host; MakeCall never reads them.
    double w0 = 1.0, w1 = 0.0;
    double offset = 0.0, scale = 1.0;
    // Largest code per channel; to_codes reads only max[0], host_to_rgb all three.
    double max[3] = {255.0, 255.0, 255.0};
    yc::RgbMatrix matrix{};
    std::vector<double> in[3];
    std::vector<int16_t> rows16[yc::kMaxTentTaps];
    std::vector<uint16_t> codes16[yc::kMaxTentTaps];
    std::vector<double> weights;
    std::vector<double> out;
    std::vector<PixelYC> pixels;
    std::vector<PixelYC> out_pixels;
    std::vector<uint16_t> codes[3];
    // Calls one slot of the given row table on these buffers; MakeCall wraps it into the call's
    // run.
    std::function<void(const ConversionRows&, RowBuffers&)> run;
};

// Registers every non-empty output (out, out_pixels, each codes line) with its whole byte size,
// then hands the buffers to the call so they live exactly as long as it.
RowCall MakeCall(std::shared_ptr<RowBuffers> b, std::string input, int pixels, int element_bytes) {
    RowCall call;
    call.input = std::move(input);
    call.pixels = pixels;
    call.element_bytes = element_bytes;
    if (!b->out.empty()) call.Writes(b->out.data(), b->out.size() * sizeof(double));
    if (!b->out_pixels.empty()) call.Writes(b->out_pixels.data(), b->out_pixels.size() * sizeof(PixelYC));
    for (auto& codes : b->codes)
        if (!codes.empty()) call.Writes(codes.data(), codes.size() * sizeof(uint16_t));
    // The raw pointer is taken before `b` is moved into `owned`; after the move `b` would be null.
    call.run = [buffers = b.get()](const ConversionRows& rows) { buffers->run(rows, *buffers); };
    call.owned = std::move(b);
    return call;
}

std::vector<PixelYC> GuardedPixels(size_t count) {
    // All three fields of every pixel, the kGuard extra ones included, start at 0x5A5A.
    return std::vector<PixelYC>(count + kGuard, PixelYC{0x5A5A, 0x5A5A, 0x5A5A});
}

// --- Chroma resampling: the resampler's own coefficients --------------------------

// Thomas algorithm over `lanes` lines side by side, rows padded by two.
RowCall SolveCall(const Line& line, int full_length, int lanes, uint32_t seed) {
    std::mt19937 rng(seed);
    auto b = std::make_shared<RowBuffers>();
    b->resampler = std::make_unique<yc::ChromaResampler>(full_length, line.log2_factor, line.offset);
    b->lanes = lanes;
    b->step = lanes + 2;
    // `out` is the only buffer passed to solve, so it carries both the input and the result; the
    // two padding columns of each row get random values too. Three lanes over 50 sub-samples make
    // 250 doubles plus the guard.
    b->out = Guarded(Values(static_cast<size_t>(b->resampler->sub_length() * b->step), 2048.0, rng), kGuardValue);
    b->run = [](const ConversionRows& k, RowBuffers& r) {
        k.solve(r.out.data(), r.step, r.lanes, r.resampler->sub_length(), r.resampler->lower(), r.resampler->pivot(),
                r.resampler->upper_prime());
    };
    return MakeCall(b,
                    Describe(line, full_length) + ", " + std::to_string(lanes) + " lanes, seed " + std::to_string(seed),
                    b->resampler->sub_length() * lanes, 8);
}

RowCall InterpolateCall(const Line& line, int full_length, int lanes, uint32_t seed) {
    std::mt19937 rng(seed);
    auto b = std::make_shared<RowBuffers>();
    b->resampler = std::make_unique<yc::ChromaResampler>(full_length, line.log2_factor, line.offset);
    b->lanes = lanes;
    b->n = full_length;
    // Each of the `lanes` output rows is full_length + 3 doubles, all prefilled with kGuardValue;
    // length 10 with 3 lanes gives 39 doubles plus 8 guard.
    b->step = full_length + 3;
    b->in[0] = Values(static_cast<size_t>(b->resampler->sub_length() * lanes), 2048.0, rng);
    b->out = std::vector<double>(static_cast<size_t>(lanes * b->step) + kGuard, kGuardValue);
    b->run = [](const ConversionRows& k, RowBuffers& r) {
        k.interpolate_lanes(r.in[0].data(), r.lanes, r.n, r.resampler->left(), r.resampler->left_weight(),
                            r.resampler->right_weight(), r.out.data(), r.step);
    };
    return MakeCall(b,
                    Describe(line, full_length) + ", " + std::to_string(lanes) + " lanes, seed " + std::to_string(seed),
                    full_length * lanes, 8);
}

// Lines of codes of 8, 10 and 16 bits (every code of the table, the ends
// included, somewhere among them) looked up into interleaved lanes.
constexpr int kCodeDepths[] = {8, 10, 16};
constexpr int kLaneCounts[] = {1, 3, 8, 13, 16};

RowCall LanesOfCodesCall(int length, int lanes, int depth, uint32_t seed) {
    std::mt19937 rng(seed);
    auto b = std::make_shared<RowBuffers>();
    // Table sizes of 256, 1024 and 65536 weights for depths 8, 10 and 16.
    const size_t codes = size_t{1} << depth;
    b->lanes = lanes;
    b->n = length;
    b->weights = Values(codes, 2048.0, rng);
    for (int r = 0; r < lanes; ++r) {
        auto& line = b->codes16[static_cast<size_t>(r)];
        line.resize(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) {
            // k numbers positions lane-interleaved, so for 8 and 10 bits position k takes code k
            // until the table runs out (lanes 3, i 2, r 1 gives code 7). Past that, and for every
            // 16-bit position, each k divisible by 3 takes the largest code and the rest a random
            // one.
            const size_t k = static_cast<size_t>(i * lanes + r);
            line[static_cast<size_t>(i)] =
                static_cast<uint16_t>(k < codes && depth < 16 ? k : (k % 3 == 0 ? codes - 1 : rng() % codes));
        }
    }
    // One double per code per lane, length * lanes in all, then the guard.
    b->out = std::vector<double>(static_cast<size_t>(length * lanes) + kGuard, kGuardValue);
    b->run = [](const ConversionRows& k, RowBuffers& r) {
        // Only the first `lanes` pointers are set; lanes must not exceed yc::kMaxTentTaps, the
        // size of this array and of codes16.
        const uint16_t* lines[yc::kMaxTentTaps];
        for (int l = 0; l < r.lanes; ++l) lines[l] = r.codes16[static_cast<size_t>(l)].data();
        k.lanes_of_codes(lines, r.weights.data(), r.lanes, r.n, r.out.data());
    };
    return MakeCall(b,
                    "length " + std::to_string(length) + ", " + std::to_string(lanes) + " lanes, " +
                        std::to_string(depth) + "-bit codes, seed " + std::to_string(seed),
                    length * lanes, 8);
}

RowCall TentLineCall(const Line& line, int full_length, uint32_t seed) {
    std::mt19937 rng(seed);
    auto b = std::make_shared<RowBuffers>();
    b->resampler = std::make_unique<yc::ChromaResampler>(full_length, line.log2_factor, line.offset);
    b->in[0] = Values(static_cast<size_t>(full_length), 2048.0, rng);
    // The tent line reads full_length doubles and writes sub_length of them; the call counts
    // full_length pixels.
    b->out = std::vector<double>(static_cast<size_t>(b->resampler->sub_length()) + kGuard, kGuardValue);
    b->run = [full_length](const ConversionRows& k, RowBuffers& r) {
        const yc::ChromaResampler& s = *r.resampler;
        k.tent_line(r.in[0].data(), full_length, s.taps(), s.tap_starts(), s.pattern(), s.sub_length(), r.out.data());
    };
    return MakeCall(b, Describe(line, full_length) + ", seed " + std::to_string(seed), full_length, 8);
}

// Lines × lengths (× lanes) as one numbered family.
template <typename Make>
InputSet<ConversionRows> LineFamily(std::vector<int> lanes, Make make) {
    const std::vector<int> lengths = Lengths();
    // 6 lines × 44 lengths × the lane counts; solve's five lane counts give 1320 inputs.
    const int count = static_cast<int>(std::size(kLines) * lengths.size() * lanes.size());
    return {count, [lengths, lanes, make](int i) {
                const size_t u = static_cast<size_t>(i);
                // Lane varies fastest, then length, then line: with five lanes, i = 7 gives lane
                // 8, length 2 and the first line. Seed i + 1 makes every input's seed distinct.
                const size_t lane = u % lanes.size(), length = u / lanes.size() % lengths.size(),
                             line = u / lanes.size() / lengths.size();
                return make(kLines[line], lengths[length], lanes[lane], static_cast<uint32_t>(i + 1));
            }};
}

InputSet<ConversionRows> SolveInputs() { return LineFamily({1, 3, 8, 13, 16}, SolveCall); }
// Lengths × lanes (1, 3, 8, 13, 16) × code depths.
InputSet<ConversionRows> LanesOfCodesInputs() {
    const std::vector<int> lengths = Lengths();
    // 5 lane counts × 3 depths = 15 settings per length, 660 inputs; setting % 5 picks lanes and
    // setting / 5 the depth, so i = 17 is length 2, 8 lanes, 8-bit codes.
    constexpr int per_length = static_cast<int>(std::size(kLaneCounts) * std::size(kCodeDepths));
    return {static_cast<int>(lengths.size()) * per_length, [lengths](int i) {
                const size_t u = static_cast<size_t>(i);
                const size_t setting = u % static_cast<size_t>(per_length);
                return LanesOfCodesCall(lengths[u / static_cast<size_t>(per_length)],
                                        kLaneCounts[setting % std::size(kLaneCounts)],
                                        kCodeDepths[setting / std::size(kLaneCounts)], static_cast<uint32_t>(i + 1));
            }};
}
InputSet<ConversionRows> InterpolateInputs() { return LineFamily({1, 3, 8, 16}, InterpolateCall); }
InputSet<ConversionRows> TentLineInputs() {
    // tent_line has no lanes, so the single lane count of 1 is ignored, leaving 264 inputs.
    return LineFamily(
        {1}, [](const Line& line, int length, int, uint32_t seed) { return TentLineCall(line, length, seed); });
}

InputSet<ConversionRows> SolveBench() {
    // One benchmark input: factor 2 sited at 0.5, 1920 wide, 8 lanes, seed 1.
    return {1, [](int) { return SolveCall(kLines[1], kBenchWidth, 8, 1); }};
}
InputSet<ConversionRows> LanesOfCodesBench() {
    return {1, [](int) { return LanesOfCodesCall(kBenchWidth / 2, 8, 8, 1); }};
}
InputSet<ConversionRows> InterpolateBench() {
    return {1, [](int) { return InterpolateCall(kLines[1], kBenchWidth, 8, 1); }};
}
InputSet<ConversionRows> TentLineBench() {
    return {1, [](int) { return TentLineCall(kLines[1], kBenchWidth, 1); }};
}

// --- Per-element loops -------------------------------------------------------------

// A numbered family over the lengths and `settings` kinds of setting each.
InputSet<ConversionRows> ElementFamily(int settings, std::function<RowCall(int n, int setting, uint32_t seed)> make) {
    const std::vector<int> lengths = Lengths();
    // i / settings picks the length and i % settings the setting; with 4 settings, i = 9 is length
    // 3, setting 1, seed 10.
    return {static_cast<int>(lengths.size()) * settings, [lengths, settings, make](int i) {
                return make(lengths[static_cast<size_t>(i / settings)], i % settings, static_cast<uint32_t>(i + 1));
            }};
}

// Weights of the second line for chroma_to_host: none, and blends.
constexpr double kBlends[] = {0.0, 0.25, 0.5, 0.75};

RowCall ChromaToHostCall(int n, int setting, uint32_t seed) {
    std::mt19937 rng(seed);
    auto b = std::make_shared<RowBuffers>();
    b->n = n;
    b->w1 = kBlends[setting];
    // w0 + w1 = 1, and setting 0 gives the second line no weight at all.
    b->w0 = 1.0 - b->w1;
    // Cb and Cr of the first line in in[0] and in[1], of the second in in[2] and weights.
    for (auto& line : b->in) line = Values(static_cast<size_t>(n), 2048.0, rng);
    b->weights = Values(static_cast<size_t>(n), 2048.0, rng);
    // n pixels and the guard, all 0x5A5A until the kernel writes them.
    b->out_pixels = GuardedPixels(static_cast<size_t>(n));
    b->run = [](const ConversionRows& k, RowBuffers& r) {
        const double* a[2] = {r.in[0].data(), r.in[1].data()};
        const double* second[2] = {r.in[2].data(), r.weights.data()};
        k.chroma_to_host(a, second, r.w0, r.w1, r.out_pixels.data(), r.n);
    };
    return MakeCall(b,
                    "length " + std::to_string(n) + ", second line weighs " + std::to_string(b->w1) + ", seed " +
                        std::to_string(seed),
                    n, 2);
}

// Tent rows over 1..7 taps, on interleaved (step 3) and plain (step 1) rows.
RowCall TentRowsCall(int n, int setting, uint32_t seed) {
    std::mt19937 rng(seed);
    auto b = std::make_shared<RowBuffers>();
    // Settings 0..13 give 1..7 taps, even settings with step 3 and odd with step 1; setting 5 is 3
    // taps, step 1.
    const int taps = 1 + setting / 2;
    b->n = n;
    b->lanes = taps;
    b->step = setting % 2 == 0 ? 3 : 1;
    // The pattern follows the seed, not the setting, so neighbouring inputs cycle through the
    // sample patterns.
    const SamplePattern pattern = kSamplePatterns[seed % std::size(kSamplePatterns)];
    std::uniform_real_distribution<double> weight(0.01, 1.0);
    for (int t = 0; t < taps; ++t) {
        // Each row holds n * step samples, so walking n elements at `step` stays inside it.
        b->rows16[t] = PatternSamples(pattern, static_cast<size_t>(n * b->step), rng);
        // Each weight lies in [0.01, 1) / taps, so their sum stays below one: four taps weigh
        // under 0.25 apiece.
        b->weights.push_back(weight(rng) / taps);
    }
    b->out = std::vector<double>(static_cast<size_t>(n) + kGuard, kGuardValue);
    b->run = [](const ConversionRows& k, RowBuffers& r) {
        const int16_t* rows[yc::kMaxTentTaps];
        for (int t = 0; t < r.lanes; ++t) rows[t] = r.rows16[t].data();
        k.tent_rows(rows, r.weights.data(), r.lanes, r.step, r.out.data(), r.n);
    };
    return MakeCall(b,
                    "length " + std::to_string(n) + ", " + std::to_string(taps) + " taps, step " +
                        std::to_string(b->step) + ", " + PatternName(pattern) + " samples, seed " +
                        std::to_string(seed),
                    n, 8);
}

RowCall WidenCall(int n, int setting, uint32_t seed) {
    std::mt19937 rng(seed);
    auto b = std::make_shared<RowBuffers>();
    const SamplePattern pattern = kSamplePatterns[static_cast<size_t>(setting) % std::size(kSamplePatterns)];
    b->n = n;
    // Settings 0..3 read with step 3 and 4..7 with step 1; the pattern is the setting taken modulo
    // the number of patterns.
    b->step = setting < 4 ? 3 : 1;
    b->rows16[0] = PatternSamples(pattern, static_cast<size_t>(n * b->step), rng);
    b->out = std::vector<double>(static_cast<size_t>(n) + kGuard, kGuardValue);
    b->run = [](const ConversionRows& k, RowBuffers& r) { k.widen(r.rows16[0].data(), r.step, r.out.data(), r.n); };
    return MakeCall(b,
                    "length " + std::to_string(n) + ", step " + std::to_string(b->step) + ", " + PatternName(pattern) +
                        " samples, seed " + std::to_string(seed),
                    n, 8);
}

// Code offset, scale and largest code: 8-bit limited chroma, 10-bit full
// luma, 16-bit limited luma, and RGB codes (offset 0, scale the largest code).
struct CodeScale {
    double offset, scale, max;
};
constexpr CodeScale kCodeScales[] = {{128.0, 224.0 / 4096.0, 255.0},
                                     {0.0, 1023.0 / 4096.0, 1023.0},
                                     {4096.0, 56064.0 / 4096.0, 65535.0},
                                     {0.0, 255.0, 255.0}};

RowCall ToCodesCall(int n, int setting, uint32_t seed) {
    std::mt19937 rng(seed);
    auto b = std::make_shared<RowBuffers>();
    const CodeScale& s = kCodeScales[setting];
    b->n = n;
    b->offset = s.offset;
    b->scale = s.scale;
    b->max[0] = s.max;
    // Only the RGB row (offset 0, largest code 255) draws around ±1; the others draw around ±4096,
    // each with the far-out values and halves that Values adds.
    b->in[0] = Values(static_cast<size_t>(n), s.max == 255.0 && s.offset == 0.0 ? 1.0 : 4096.0, rng);
    b->codes[0] = std::vector<uint16_t>(static_cast<size_t>(n) + kGuard, 0x5A5A);
    b->run = [](const ConversionRows& k, RowBuffers& r) {
        k.to_codes(r.in[0].data(), r.offset, r.scale, r.max[0], r.codes[0].data(), r.n);
    };
    return MakeCall(b,
                    "length " + std::to_string(n) + ", codes 0.." + std::to_string(static_cast<int>(s.max)) +
                        ", offset " + std::to_string(s.offset) + ", seed " + std::to_string(seed),
                    n, 2);
}

// Settings 0..2 pick one; descriptions print that index, not the matrix name.
constexpr yc::ColourMatrix kMatrices[] = {yc::ColourMatrix::Bt601, yc::ColourMatrix::Bt709, yc::ColourMatrix::Bt2020};

RowCall RgbToHostCall(int n, int setting, uint32_t seed) {
    std::mt19937 rng(seed);
    auto b = std::make_shared<RowBuffers>();
    b->n = n;
    b->matrix = yc::RgbMatrixOf(kMatrices[setting]);
    // Normalised RGB: 0..1 with exact ends and values past them.
    for (auto& channel : b->in) {
        channel = Values(static_cast<size_t>(n), 0.5, rng);
        // Values gives [-0.5, 0.5); adding 0.5 shifts it to [0, 1), turns the halves from floor(x)
        // + 0.5 into exactly 0 or 1, and sends the scaled draws far past both ends.
        for (double& v : channel) v = v + 0.5;
        // Lines of one or two pixels keep their drawn values without the forced 0 and 1.
        if (n > 2) {
            channel[0] = 0.0;
            channel[1] = 1.0;
        }
    }
    b->out_pixels = GuardedPixels(static_cast<size_t>(n));
    b->run = [](const ConversionRows& k, RowBuffers& r) {
        k.rgb_to_host(r.in[0].data(), r.in[1].data(), r.in[2].data(), r.matrix, r.out_pixels.data(), r.n);
    };
    return MakeCall(
        b, "length " + std::to_string(n) + ", matrix " + std::to_string(setting) + ", seed " + std::to_string(seed), n,
        2);
}

// Each matrix with 8-, 10- and 16-bit codes, on every sample pattern.
RowCall HostToRgbCall(int n, int setting, uint32_t seed) {
    std::mt19937 rng(seed);
    auto b = std::make_shared<RowBuffers>();
    constexpr double kMax[] = {255.0, 1023.0, 65535.0};
    b->n = n;
    // setting % 3 picks the matrix and setting / 3 the depth: setting 5 is Bt2020 with codes up to
    // 1023, the same for all three channels.
    b->matrix = yc::RgbMatrixOf(kMatrices[setting % 3]);
    for (double& m : b->max) m = kMax[setting / 3];
    const SamplePattern pattern = kSamplePatterns[seed % std::size(kSamplePatterns)];
    const std::vector<int16_t> samples = PatternSamples(pattern, static_cast<size_t>(3 * n), rng);
    b->pixels.resize(static_cast<size_t>(n));
    // Copies 3n samples into n pixels, which relies on PixelYC being exactly three int16_t.
    std::memcpy(b->pixels.data(), samples.data(), samples.size() * sizeof(int16_t));
    for (auto& codes : b->codes) codes = std::vector<uint16_t>(static_cast<size_t>(n) + kGuard, 0x5A5A);
    b->run = [](const ConversionRows& k, RowBuffers& r) {
        k.host_to_rgb(r.pixels.data(), r.matrix, r.max, r.codes[0].data(), r.codes[1].data(), r.codes[2].data(), r.n);
    };
    return MakeCall(b,
                    "length " + std::to_string(n) + ", matrix " + std::to_string(setting % 3) + ", codes 0.." +
                        std::to_string(static_cast<int>(b->max[0])) + ", " + PatternName(pattern) + " samples, seed " +
                        std::to_string(seed),
                    n, 2);
}

// 44 lengths × 4 blends gives 176 inputs.
InputSet<ConversionRows> ChromaToHostInputs() { return ElementFamily(4, ChromaToHostCall); }
// 44 × 14 gives 616 inputs.
InputSet<ConversionRows> TentRowsInputs() { return ElementFamily(14, TentRowsCall); }
// 44 × 8 gives 352 inputs.
InputSet<ConversionRows> WidenInputs() { return ElementFamily(8, WidenCall); }
// 44 × 4 gives 176 inputs.
InputSet<ConversionRows> ToCodesInputs() { return ElementFamily(4, ToCodesCall); }
// 44 × 3 gives 132 inputs.
InputSet<ConversionRows> RgbToHostInputs() { return ElementFamily(3, RgbToHostCall); }
// 44 × 9 gives 396 inputs.
InputSet<ConversionRows> HostToRgbInputs() { return ElementFamily(9, HostToRgbCall); }

// A full HD row of each, in the setting the conversion meets most.
template <RowCall (*kMake)(int, int, uint32_t), int kSetting>
InputSet<ConversionRows> RowBench() {
    // Seed 1 each time; the settings in kEntries are a 0.5 blend, 3 taps at step 3, step 3, 8-bit
    // limited chroma, and Bt709 for both matrix rows.
    return {1, [](int) { return kMake(kBenchWidth, kSetting, 1); }};
}

// One entry per slot of ConversionRows, ten in all: its name, the SlotPorted instantiation for
// that member, its input family and its benchmark input.
const ColourRowEntry kEntries[] = {
    {"solve", SlotPorted<&ConversionRows::solve>, SolveInputs, SolveBench},
    {"lanes_of_codes", SlotPorted<&ConversionRows::lanes_of_codes>, LanesOfCodesInputs, LanesOfCodesBench},
    {"interpolate_lanes", SlotPorted<&ConversionRows::interpolate_lanes>, InterpolateInputs, InterpolateBench},
    {"chroma_to_host", SlotPorted<&ConversionRows::chroma_to_host>, ChromaToHostInputs, RowBench<ChromaToHostCall, 2>},
    {"tent_rows", SlotPorted<&ConversionRows::tent_rows>, TentRowsInputs, RowBench<TentRowsCall, 4>},
    {"widen", SlotPorted<&ConversionRows::widen>, WidenInputs, RowBench<WidenCall, 0>},
    {"tent_line", SlotPorted<&ConversionRows::tent_line>, TentLineInputs, TentLineBench},
    {"to_codes", SlotPorted<&ConversionRows::to_codes>, ToCodesInputs, RowBench<ToCodesCall, 0>},
    {"rgb_to_host", SlotPorted<&ConversionRows::rgb_to_host>, RgbToHostInputs, RowBench<RgbToHostCall, 1>},
    {"host_to_rgb", SlotPorted<&ConversionRows::host_to_rgb>, HostToRgbInputs, RowBench<HostToRgbCall, 1>},
};

}  // namespace

// The span views a static table, so it stays valid for the whole program.
std::span<const ColourRowEntry> ColourRowEntries() { return kEntries; }

}  // namespace kernel_check
