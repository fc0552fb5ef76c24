// Every vector variant of the denoiser's block kernels against the scalar
// reference, bit for bit: kernel by kernel on random, extreme and structured
// blocks, odd row strides and every weight form, then whole frames through
// the plug-in with several shift counts, pitches and thread counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "support/random_frame.h"
#include "tessolve/block_kernels.h"
#include "tessolve/plugin.h"
#include "tessolve/shrink_table.h"

namespace tessolve {

// Test names and failure messages show the variant by name.
void PrintTo(KernelVariant variant, std::ostream* os) { *os << KernelVariantName(variant); }

namespace {

// The 32-bit extremes serve as edge coefficients for the shrink, as the widest reconstruction
// range and as weights, where the arithmetic is most likely to overflow.
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// Pins a variant for a test and afterwards restores the fastest one, the
// choice made at load.
class PinnedKernels {
public:
    // Activates `variant` for as long as this object lives.
    explicit PinnedKernels(KernelVariant variant) { UseKernels(variant); }
    // UseKernels is called from slowest to fastest, and unsupported variants are ignored, so the
    // last supported one stays active. Changing this order would leave a slower variant active for
    // later tests and break TheFastestSupportedVariantIsActive.
    ~PinnedKernels() {
        for (KernelVariant variant : {KernelVariant::kScalar, KernelVariant::kSse2, KernelVariant::kAvx2})
            UseKernels(variant);  // unsupported variants are ignored
    }
    // Forbidding copies keeps a single restore per pin.
    PinnedKernels(const PinnedKernels&) = delete;
    PinnedKernels& operator=(const PinnedKernels&) = delete;
};

// The expected choice is the first non-null table in the order AVX2, SSE2, scalar. This only holds
// while no PinnedKernels is alive, which is why every pin restores on destruction.
// KernelsFor(kScalar) must hand back the scalar table itself.
TEST(BlockKernelChoice, TheFastestSupportedVariantIsActive) {
    const BlockKernels* fastest = KernelsFor(KernelVariant::kAvx2);
    if (fastest == nullptr) fastest = KernelsFor(KernelVariant::kSse2);
    if (fastest == nullptr) fastest = &kScalarKernels;
    EXPECT_EQ(&ActiveKernels(), fastest);
    EXPECT_EQ(KernelsFor(KernelVariant::kScalar), &kScalarKernels);
}

// --- Block contents ---------------------------------------------------------

enum class Pattern { kRandom, kNoise, kExtreme, kAlternating, kCheckerboard, kEqual, kRamp, kImpulse };
// Add a new pattern both here and in the switch of PatternValues; kPatternCount follows the array.
const Pattern kPatterns[] = {Pattern::kRandom,       Pattern::kNoise, Pattern::kExtreme, Pattern::kAlternating,
                             Pattern::kCheckerboard, Pattern::kEqual, Pattern::kRamp,    Pattern::kImpulse};
constexpr int kPatternCount = sizeof(kPatterns) / sizeof(kPatterns[0]);

// 64 values in [lo, hi] laid out by `pattern`; element 8 * r + c is row r,
// column c.
std::vector<int32_t> PatternValues(Pattern pattern, int32_t lo, int32_t hi, std::mt19937& rng) {
    // a and b are drawn once per block, so kNoise, kCheckerboard and kEqual all build on them.
    std::uniform_int_distribution<int32_t> any(lo, hi);
    // span needs 64 bits: for the full int32 range it is 2^32 - 1.
    const int64_t span = static_cast<int64_t>(hi) - lo;
    std::vector<int32_t> v(64);
    const int32_t a = any(rng), b = any(rng);
    const int32_t extremes[] = {lo, hi, 0, lo + 1, hi - 1};
    std::uniform_int_distribution<int> pick(0, 4), where(0, 63), jitter(-300, 300);
    const int impulse_at = where(rng);
    for (int i = 0; i < 64; ++i) {
        const int r = i / 8, c = i % 8;
        switch (pattern) {
            case Pattern::kRandom: v[i] = any(rng); break;
            case Pattern::kNoise: {
                // The sum is formed in 64 bits and clamped, so a/2 plus jitter in [-300, 300]
                // never leaves [lo, hi] or overflows.
                const int64_t s = static_cast<int64_t>(a / 2) + jitter(rng);
                v[i] = static_cast<int32_t>(s < lo ? lo : (s > hi ? hi : s));
                break;
            }
            case Pattern::kExtreme: v[i] = extremes[pick(rng)]; break;
            case Pattern::kAlternating: v[i] = (r + c) % 2 == 0 ? hi : lo; break;
            case Pattern::kCheckerboard: v[i] = (r + c) % 2 == 0 ? a : b; break;
            case Pattern::kEqual: v[i] = a; break;
            // r + c runs from 0 to 14, so element 0 is lo and element 63 is hi. For the sample
            // range, r + c = 7 gives -32768 + 65535 * 7 / 14 = -32768 + 32767 = -1.
            case Pattern::kRamp: v[i] = static_cast<int32_t>(lo + span * (r + c) / 14); break;
            // The single non-zero element takes the extreme on the side of a's sign.
            case Pattern::kImpulse: v[i] = i == impulse_at ? (a < 0 ? lo : hi) : 0; break;
        }
    }
    return v;
}

Block8x8 PatternBlock(Pattern pattern, int32_t lo, int32_t hi, std::mt19937& rng) {
    Block8x8 b;
    const std::vector<int32_t> v = PatternValues(pattern, lo, hi, rng);
    // Copies the 64 values row by row into the block's array.
    std::memcpy(b.v, v.data(), sizeof(b.v));
    return b;
}

// The three planes of one block, each with its own pattern.
struct Planes {
    Block8x8 p[3];
};

// The comparison is bytewise, so the variants must agree bit for bit.
bool operator==(const Block8x8& a, const Block8x8& b) { return std::memcmp(a.v, b.v, sizeof(a.v)) == 0; }

// Prints one block row per line, indented under the "got" or "want" heading of a failure message.
std::string Describe(const Block8x8& b) {
    std::string s;
    for (int i = 0; i < 64; ++i) s += (i % 8 == 0 ? "\n  " : " ") + std::to_string(b.v[i]);
    return s;
}

// Each plane is checked non-fatally, so every mismatching plane gets reported.
void ExpectSamePlanes(const Planes& got, const Planes& want, const std::string& what) {
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(got.p[k] == want.p[k]) << what << ", plane " << k << ": got" << Describe(got.p[k]) << "\nwant"
                                           << Describe(want.p[k]);
}

// Value ranges the transforms meet: samples, the coefficients of the second
// Walsh-Hadamard application, and a wider range still inside 32 bits.
struct Range {
    const char* name;
    int32_t lo, hi;
};
// kCoefficientRange spans ±2^18 and kWideRange ±2^22.
const Range kSampleRange = {"samples", -32768, 32767};
const Range kCoefficientRange = {"coefficients", -262144, 262144};
const Range kWideRange = {"wide", -(1 << 22), 1 << 22};

class BlockKernelVariants : public ::testing::TestWithParam<KernelVariant> {
protected:
    // Tests of a variant the CPU lacks are skipped, so kernels_ is non-null in every test body
    // that runs.
    void SetUp() override {
        kernels_ = KernelsFor(GetParam());
        if (kernels_ == nullptr) GTEST_SKIP() << KernelVariantName(GetParam()) << " is not supported by this CPU";
    }

    // Runs one three-plane transform of both kernel sets on `in` and compares.
    using Transform = void (*BlockKernels::*)(Block8x8*, Block8x8*, Block8x8*);
    // Both copies start from the same input and are transformed in place. `transform` selects a
    // function-pointer member, which is read from each kernel table and then called.
    void ExpectSameTransform(Transform transform, const Planes& in, const std::string& what) {
        Planes want = in, got = in;
        (kScalarKernels.*transform)(&want.p[0], &want.p[1], &want.p[2]);
        (kernels_->*transform)(&got.p[0], &got.p[1], &got.p[2]);
        ExpectSamePlanes(got, want, what);
    }

    const BlockKernels* kernels_ = nullptr;
};

// Blocks for the transforms: each plane with its own pattern, rotated so that
// every pattern meets every plane.
std::vector<Planes> TransformInputs(const Range& range, std::mt19937& rng) {
    // This yields 40 × 8 = 320 triples. Plane p takes pattern (k + p * step) % 8, with step
    // cycling through 1, 2, 3. For example, rep 1 (step 2) with k = 7 gives kImpulse, kNoise and
    // kAlternating.
    std::vector<Planes> inputs;
    for (int rep = 0; rep < 40; ++rep)
        for (int k = 0; k < kPatternCount; ++k) {
            Planes in;
            for (int plane = 0; plane < 3; ++plane)
                in.p[plane] = PatternBlock(kPatterns[(k + plane * (rep % 3 + 1)) % kPatternCount], range.lo, range.hi,
                                           rng);
            inputs.push_back(in);
        }
    return inputs;
}

// pitch counts pixels of three interleaved int16 samples. x steps by 3 through every start that
// keeps the block inside a row.
TEST_P(BlockKernelVariants, LoadBlockMatchesTheReference) {
    std::mt19937 rng(11);
    for (int pitch : {8, 9, 11, 13, 33})
        for (int x = 0; x + 8 <= pitch; x += 3)
            for (int k = 0; k < kPatternCount; ++k) {
                // The block ends the buffer, so that reading past it is caught
                // by the address sanitizer.
                const ptrdiff_t stride = 3 * pitch;
                // The size ends exactly at the last sample of block row 7. For example, pitch 9
                // and x 0 give 7 * 27 + 24 = 213.
                std::vector<int16_t> samples(static_cast<size_t>(7 * stride + 3 * (x + 8)));
                std::uniform_int_distribution<int> any(-32768, 32767);
                for (int16_t& s : samples) s = static_cast<int16_t>(any(rng));
                for (int plane = 0; plane < 3; ++plane) {
                    // Each plane gets its own pattern, rotated by plane, over random surroundings.
                    const auto v = PatternValues(kPatterns[(k + plane) % kPatternCount], -32768, 32767, rng);
                    for (int i = 0; i < 64; ++i)
                        samples[static_cast<size_t>((i / 8) * stride + 3 * (x + i % 8) + plane)] =
                            static_cast<int16_t>(v[i]);
                }
                Planes want, got;
                for (int plane = 0; plane < 3; ++plane) {
                    // The two outputs are prefilled differently, so an element that either kernel
                    // leaves unwritten shows up as a mismatch.
                    std::memset(want.p[plane].v, 0x11, sizeof(want.p[plane].v));
                    std::memset(got.p[plane].v, 0x22, sizeof(got.p[plane].v));
                }
                const int16_t* start = samples.data() + 3 * x;
                kScalarKernels.load_block(start, stride, &want.p[0], &want.p[1], &want.p[2]);
                kernels_->load_block(start, stride, &got.p[0], &got.p[1], &got.p[2]);
                ExpectSamePlanes(got, want, "pitch " + std::to_string(pitch) + " x " + std::to_string(x));
                // The test stops at the first failing case to keep the output readable.
                if (HasFailure()) return;
            }
}

// One generator feeds all three ranges, so each range gets fresh inputs.
TEST_P(BlockKernelVariants, WalshHadamardMatchesTheReference) {
    std::mt19937 rng(12);
    for (const Range& range : {kSampleRange, kCoefficientRange, kWideRange})
        for (const Planes& in : TransformInputs(range, rng)) {
            ExpectSameTransform(&BlockKernels::wht_ycbcr, in, range.name);
            if (HasFailure()) return;
        }
}

TEST_P(BlockKernelVariants, DctPairMatchesTheReference) {
    std::mt19937 rng(13);
    for (const Range& range : {kSampleRange, kCoefficientRange, kWideRange})
        for (const Planes& in : TransformInputs(range, rng)) {
            // The forward and inverse transforms each start from the same input; they are not
            // chained.
            ExpectSameTransform(&BlockKernels::forward_dct_ycbcr, in, std::string("forward, ") + range.name);
            ExpectSameTransform(&BlockKernels::inverse_dct_ycbcr, in, std::string("inverse, ") + range.name);
            if (HasFailure()) return;
        }
}

TEST_P(BlockKernelVariants, InverseDctRoundsTiesToEvenAsTheReference) {
    // A DC coefficient alone inverts to DC / 8 everywhere: multiples of 4
    // land on halves, where only the rounding rule decides.
    for (int32_t dc = -2000; dc <= 2000; dc += 4) {
        // 1001 DC values are covered. Plane k gets dc + k, so the other planes also check the
        // values next to each half.
        Planes in;
        for (int plane = 0; plane < 3; ++plane) {
            std::memset(in.p[plane].v, 0, sizeof(in.p[plane].v));
            in.p[plane].v[0] = dc + plane;
        }
        ExpectSameTransform(&BlockKernels::inverse_dct_ycbcr, in, "DC " + std::to_string(dc));
        if (HasFailure()) return;
    }
}

// --- Shrink -------------------------------------------------------------------

struct ShrinkFixture {
    // Entries are addressed from -kShrinkTableReach to kShrinkTableReach through a pointer at the
    // table's middle. The lookup also carries the settings, used for coefficients past the ends.
    std::vector<int32_t> table = std::vector<int32_t>(kShrinkTableEntries);
    ShrinkLookup lookup;
    explicit ShrinkFixture(ShrinkSettings s) {
        // The lookup points into `table`. Entries may be overwritten in place, but the vector must
        // never be resized.
        BuildShrinkTableInto(s.mode, s.threshold, s.strength, table.data());
        lookup = ShrinkLookup{table.data() + kShrinkTableReach, s};
    }
};

// Coefficient blocks for the shrink: inside the table, at and just past its
// ends, far beyond it, and with only the DC coefficient beyond it.
std::vector<Block8x8> ShrinkInputs(std::mt19937& rng) {
    // This produces 8 patterns × 4 reps × 3 ranges = 96 blocks, then 8 edges × 64 positions = 512
    // more. An edge at position 0 is the case where only the DC lies beyond the table.
    std::vector<Block8x8> blocks;
    for (int k = 0; k < kPatternCount; ++k)
        for (int rep = 0; rep < 4; ++rep) {
            blocks.push_back(PatternBlock(kPatterns[k], -kShrinkTableReach, kShrinkTableReach, rng));
            blocks.push_back(PatternBlock(kPatterns[k], -1500, 1500, rng));
            blocks.push_back(PatternBlock(kPatterns[k], -262144, 262144, rng));
        }
    // These are one step past each end, the ends themselves, ±2^18 and the int32 extremes.
    const int32_t edges[] = {-kShrinkTableReach - 1, -kShrinkTableReach, kShrinkTableReach, kShrinkTableReach + 1,
                             -262144, 262144, kInt32Min, kInt32Max};
    std::uniform_int_distribution<int32_t> inside(-kShrinkTableReach, kShrinkTableReach);
    // One edge value at each position in turn, the rest inside the table.
    for (int32_t edge : edges)
        for (int at = 0; at < 64; ++at) {
            Block8x8 b;
            for (int32_t& v : b.v) v = inside(rng);
            b.v[at] = edge;
            blocks.push_back(b);
        }
    return blocks;
}

// The shrink settings list mode, threshold and strength, in the order the failure message prints
// them.
TEST_P(BlockKernelVariants, ShrinkMatchesTheReference) {
    std::mt19937 rng(14);
    const std::vector<Block8x8> inputs = ShrinkInputs(rng);
    const ShrinkSettings settings[] = {{1, 200, 50}, {0, 200, 50}, {0, 0, 1500}, {1, 0, 0}, {1, 1500, 1500}, {0, 1500, 1}};
    for (const ShrinkSettings& s : settings) {
        // A fresh fixture per setting discards the doctored entries of the previous one.
        ShrinkFixture shrink(s);
        for (int doctored = 0; doctored < 2; ++doctored) {
            // A table whose entries differ from the rule shows whether an
            // entry or the rule was used.
            if (doctored == 1)
                for (int32_t c = -kShrinkTableReach; c <= kShrinkTableReach; ++c)
                    shrink.table[static_cast<size_t>(c + kShrinkTableReach)] = (c * 7) ^ 0x55;
            for (const Block8x8& in : inputs) {
                Block8x8 want = in, got = in;
                kScalarKernels.shrink_block(&want, shrink.lookup);
                kernels_->shrink_block(&got, shrink.lookup);
                // The assertion is fatal: the first mismatch ends the test.
                ASSERT_TRUE(got == want) << "mode " << s.mode << " threshold " << s.threshold << " strength "
                                         << s.strength << (doctored ? ", doctored table" : "") << "\nin"
                                         << Describe(in) << "\ngot" << Describe(got) << "\nwant" << Describe(want);
            }
        }
    }
}

// --- Accumulation ---------------------------------------------------------------

// The shift weights of 1, 2, 3, 4, 64 shifts and a lone 1, then weights at
// the edges of the forms in which the vector kernels compute the term.
const int32_t kWeights[] = {65537, 32769, 21846, 16385, 1025,  1,        0,         32767,    32768,
                            65535, 65536, 98303, 98304, -1,    -32768,   -32769,    kInt32Max, kInt32Min};

// About a quarter of the samples take an int16 extreme or a value next to one, so saturation is
// hit often.
std::vector<int16_t> RandomSamples(size_t count, std::mt19937& rng) {
    std::vector<int16_t> v(count);
    std::uniform_int_distribution<int> any(-32768, 32767), pick(0, 7);
    const int16_t extremes[] = {-32768, 32767, -32767, 32766, 0, -1};
    for (int16_t& s : v) s = pick(rng) < 2 ? extremes[pick(rng) % 6] : static_cast<int16_t>(any(rng));
    return v;
}

// Reconstructions: in and beyond the 16-bit range, the values where the
// limit and the term's floor matter, and the whole 32-bit range.
std::vector<Planes> AccumulateInputs(std::mt19937& rng) {
    // This gives 4 ranges × 8 patterns = 32 triples, plus 8 triples drawn from the special values,
    // 40 in all. The int32 range relies on the 64-bit span in PatternValues.
    std::vector<Planes> inputs;
    const Range ranges[] = {{"int16", -32768, 32767}, {"near", -40000, 40000}, {"wide", -262144, 262144},
                            {"int32", kInt32Min, kInt32Max}};
    for (const Range& range : ranges)
        for (int k = 0; k < kPatternCount; ++k) {
            Planes in;
            for (int plane = 0; plane < 3; ++plane)
                in.p[plane] = PatternBlock(kPatterns[(k + plane) % kPatternCount], range.lo, range.hi, rng);
            inputs.push_back(in);
        }
    const int32_t special[] = {-32769, -32768, -32767, -2, -1, 0, 1, 32766, 32767, 32768};
    std::uniform_int_distribution<int> pick(0, 9);
    for (int rep = 0; rep < 8; ++rep) {
        Planes in;
        for (Block8x8& b : in.p)
            for (int32_t& v : b.v) v = special[pick(rng)];
        inputs.push_back(in);
    }
    return inputs;
}

// The loops run 18 weights × 4 pitches × 40 inputs.
TEST_P(BlockKernelVariants, AccumulateBlockMatchesTheReference) {
    std::mt19937 rng(15);
    const std::vector<Planes> inputs = AccumulateInputs(rng);
    for (int32_t weight : kWeights)
        for (int pitch : {8, 9, 13, 33})
            for (size_t n = 0; n < inputs.size(); ++n) {
                const Planes& in = inputs[n];
                // x cycles through every column start that fits, 0 to pitch - 8; pitch 8 always
                // uses 0.
                const int x = static_cast<int>(n % static_cast<size_t>(pitch - 7));
                const ptrdiff_t stride = 3 * pitch;
                // The whole buffer is compared: nothing outside the block may change.
                const std::vector<int16_t> samples = RandomSamples(static_cast<size_t>(7 * stride + 3 * (x + 8)), rng);
                std::vector<int16_t> want = samples, got = samples;
                kScalarKernels.accumulate_block(&in.p[0], &in.p[1], &in.p[2], want.data() + 3 * x, stride, weight);
                kernels_->accumulate_block(&in.p[0], &in.p[1], &in.p[2], got.data() + 3 * x, stride, weight);
                ASSERT_EQ(got, want) << "weight " << weight << " pitch " << pitch << " x " << x << " input " << n;
            }
}

// count is in samples. It runs 0 to 50 around any vector width, then 135 and 5763.
TEST_P(BlockKernelVariants, AccumulateRowMatchesTheReference) {
    std::mt19937 rng(16);
    std::vector<int> counts;
    for (int count = 0; count <= 50; ++count) counts.push_back(count);
    for (int count : {3 * 45, 3 * 1920 + 3}) counts.push_back(count);
    for (int32_t weight : kWeights)
        for (int count : counts)
            for (int offset : {0, 1, 5}) {
                // The source ends exactly after the count samples read from the offset.
                const std::vector<int16_t> source = RandomSamples(static_cast<size_t>(count + offset), rng);
                // Seven samples past the count end the destination, so any write beyond count
                // changes the compared vector. Count 0 must change nothing.
                const std::vector<int16_t> samples = RandomSamples(static_cast<size_t>(count + offset + 7), rng);
                std::vector<int16_t> want = samples, got = samples;
                kScalarKernels.accumulate_row(source.data() + offset, want.data() + offset, count, weight);
                kernels_->accumulate_row(source.data() + offset, got.data() + offset, count, weight);
                ASSERT_EQ(got, want) << "weight " << weight << " count " << count << " offset " << offset;
            }
}

// --- Whole frames -------------------------------------------------------------

struct FrameCase {
    int width, height, pitch, threads, shifts;
    bool wht;
    int mode;
    int noise;  // of the random frame; large values give coefficients beyond the table
};

// Prints the case ahead of a whole-frame failure message.
std::ostream& operator<<(std::ostream& os, const FrameCase& c) {
    return os << c.width << "x" << c.height << " pitch " << c.pitch << ", " << c.threads << " threads, " << c.shifts
              << " shifts, " << (c.wht ? "WHT" : "DCT") << ", mode " << c.mode << ", noise " << c.noise;
}

// Edit and scratch start filled with this value, so any write into the padding past the width, or
// into unused scratch, shows up in the comparison.
const PixelYC kPadding = {0x5A5A, -0x2323, 0x1111};

// Both images of the frame after filtering, padding included.
std::vector<PixelYC> RunFrame(const FrameCase& c, KernelVariant variant) {
    // The pin covers the frame and the exit message, and is restored when RunFrame returns.
    PinnedKernels pinned(variant);
    // The second pair is {1, 0} for WHT and {0, 1} for DCT.
    yc::testing::FakeHost host({c.shifts, 200, 50, c.mode}, {c.wht ? 1 : 0, c.wht ? 0 : 1}, c.threads);
    const size_t size = static_cast<size_t>(c.pitch) * static_cast<size_t>(c.height);
    std::vector<PixelYC> edit(size, kPadding), scratch(size, kPadding);
    // Both runs of a case pass the same arguments; the comparison relies on RandomFrame then
    // giving the same frame.
    const auto input = yc::testing::RandomFrame(c.width, c.height, 7, c.noise);
    // Rows are copied into the pitched buffer, leaving columns width to pitch - 1 as padding.
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            edit[static_cast<size_t>(y * c.pitch + x)] = input[static_cast<size_t>(y * c.width + x)];
    FrameInfo frame{0, edit.data(), scratch.data(), c.width, c.height, c.pitch};
    // ProcessFrame must report 1 for every case.
    EXPECT_EQ(ProcessFrame(host.instance(), &frame), 1);
    // The exit message goes to the instance after the frame, before the images are copied out.
    OnHostMessage(nullptr, HostMsgExit, 0, 0, nullptr, host.instance());
    // The copy reads through the pointers left in `frame`. Edit comes first and scratch second,
    // which the test calls "result" and "other image".
    std::vector<PixelYC> images(frame.edit, frame.edit + size);
    images.insert(images.end(), frame.scratch, frame.scratch + size);
    return images;
}

TEST_P(BlockKernelVariants, WholeFramesMatchTheReference) {
    // The cases mix pitches equal to and past the width, one to eight threads, and 1, 4 and 64
    // shifts. Noise 30000 drives coefficients beyond the table.
    const FrameCase cases[] = {
        {37, 29, 41, 3, 1, true, 1, 2000},    {64, 48, 67, 8, 4, true, 0, 300},    {45, 40, 45, 2, 64, true, 1, 2000},
        {40, 33, 43, 5, 4, true, 1, 30000},   {37, 29, 39, 1, 4, false, 1, 2000},  {64, 48, 71, 8, 64, false, 0, 300},
        {130, 19, 131, 4, 1, false, 1, 2000}, {40, 33, 43, 5, 4, false, 0, 30000}, {17, 16, 17, 3, 64, false, 1, 500},
    };
    for (const FrameCase& c : cases) {
        const std::vector<PixelYC> want = RunFrame(c, KernelVariant::kScalar);
        const std::vector<PixelYC> got = RunFrame(c, GetParam());
        ASSERT_EQ(got.size(), want.size());
        // The reported pixel index is a position in the pitched buffer, y * pitch + x, not y *
        // width + x.
        const size_t image_size = want.size() / 2;
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_TRUE(got[i] == want[i]) << c << ": " << (i < image_size ? "result" : "other image") << " pixel "
                                           << i % image_size << " is " << got[i].y << "," << got[i].cb << ","
                                           << got[i].cr << " instead of " << want[i].y << "," << want[i].cb << ","
                                           << want[i].cr;
    }
}

// Only the vector variants are instantiated, since the scalar kernels are the reference. The
// variant's name becomes the test-name suffix.
INSTANTIATE_TEST_SUITE_P(All, BlockKernelVariants, ::testing::Values(KernelVariant::kSse2, KernelVariant::kAvx2),
                         [](const ::testing::TestParamInfo<KernelVariant>& param) {
                             return std::string(KernelVariantName(param.param));
                         });

}  // namespace
}  // namespace tessolve
