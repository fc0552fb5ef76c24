// Every vector variant of the smoother's kernels against the scalar
// reference, bit for bit: real tables for many settings, every radius, line
// lengths around the vector widths, random, extreme and alternating samples.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "support/random_frame.h"
#include "velmar/diff_tables.h"
#include "velmar/line_kernels.h"
#include "velmar/plugin.h"

namespace velmar {
namespace {

// Four kinds of sample data for the kernel inputs, chosen by Samples below.
enum class Pattern { kRandom, kNoise, kExtreme, kAlternating };

// Returns count samples drawn from the shared rng, so each call moves the stream on and a fixed
// seed gives the same data on every run. kNoise stays within 2000 ± 200, and kExtreme picks among
// the int16 limits, zero and -32767. kAlternating uses i / 3, so in an interleaved line all three
// channels of a pixel match while neighbouring pixels jump between 32767 and -32768.
std::vector<int16_t> Samples(Pattern pattern, size_t count, std::mt19937& rng) {
    std::vector<int16_t> v(count);
    std::uniform_int_distribution<int> any(-32768, 32767), small(-200, 200), pick(0, 3);
    for (size_t i = 0; i < count; ++i) {
        switch (pattern) {
            case Pattern::kRandom: v[i] = static_cast<int16_t>(any(rng)); break;
            case Pattern::kNoise: v[i] = static_cast<int16_t>(2000 + small(rng)); break;
            case Pattern::kExtreme: {
                const int16_t choices[] = {32767, -32768, 0, -32767};
                v[i] = choices[pick(rng)];
                break;
            }
            case Pattern::kAlternating: v[i] = (i / 3) % 2 == 0 ? int16_t{32767} : int16_t{-32768}; break;
        }
    }
    return v;
}

struct Tables {
    // Both buffers are sized by library constants, and BuildDiffTablesInto fills them in full.
    std::vector<int32_t> diff = std::vector<int32_t>(kDiffTableEntries);
    std::vector<int32_t> kernel = std::vector<int32_t>(kSpatialKernelSize);
    PassTables pass;
    explicit Tables(const DiffTableSettings& s) {
        BuildDiffTablesInto(s, diff.data(), kernel.data());
        // The diff pointer is offset by kDiffTableReach so a signed difference d indexes it
        // directly. The kernel pointer is offset by the radius so taps -radius..radius do the
        // same. pass points into this object's own vectors, so keep a Tables where it was built.
        pass = PassTables{diff.data() + kDiffTableReach, kernel.data() + s.radius, s.radius};
    }
};

class KernelVariants : public ::testing::TestWithParam<KernelVariant> {
protected:
    void SetUp() override {
        // KernelsFor returns nullptr for a variant this CPU cannot run, and the whole test is then
        // skipped rather than failed.
        kernels_ = KernelsFor(GetParam());
        if (kernels_ == nullptr) GTEST_SKIP() << KernelVariantName(GetParam()) << " is not supported by this CPU";
    }
    const LineKernels* kernels_ = nullptr;
};

// Every pattern runs for every radius, setting and length.
const Pattern kPatterns[] = {Pattern::kRandom, Pattern::kNoise, Pattern::kExtreme, Pattern::kAlternating};

// Six table settings per radius, with the radius filled into each. The tests branch on their
// modified field to choose the flux or the guided kernel, so both kinds appear for every radius.
std::vector<DiffTableSettings> SettingsFor(int radius) {
    return {{0, 100, 100, radius, 1, 100}, {0, 100, 1, radius, 1, 1},    {0, 73, 240, radius, 0, 100},
            {1, 100, 100, radius, 1, 100}, {1, 100, 240, radius, 0, 37}, {1, 55, 1, radius, 1, 1}};
}

// Widths are in pixels: every width from 1 to 40, then 63, 64, 65 and 131, so each possible
// leftover after the last full vector step is covered.
std::vector<int> Lengths() {
    std::vector<int> lengths;
    for (int n = 1; n <= 40; ++n) lengths.push_back(n);
    for (int n : {63, 64, 65, 131}) lengths.push_back(n);
    return lengths;
}

TEST_P(KernelVariants, HorizontalKernelsMatchTheReference) {
    // The fixed seed makes a failing case repeat exactly.
    std::mt19937 rng(1);
    for (int radius = 1; radius <= 5; ++radius)
        for (const DiffTableSettings& settings : SettingsFor(radius)) {
            const Tables t(settings);
            for (int width : Lengths())
                for (Pattern pattern : kPatterns) {
                    // Three samples per pixel, since the lines are interleaved.
                    const auto in = Samples(pattern, static_cast<size_t>(3 * width), rng);
                    // A noisy input gets a noisy guide; every other pattern gets a full-range
                    // random guide.
                    const auto guide = Samples(pattern == Pattern::kNoise ? Pattern::kNoise : Pattern::kRandom,
                                               in.size(), rng);
                    std::vector<int16_t> want(in.size()), got(in.size());
                    const std::string where = "radius " + std::to_string(radius) + " width " +
                                              std::to_string(width) + " pattern " +
                                              std::to_string(static_cast<int>(pattern));
                    // A setting with modified 0 runs only the flux kernel; any other value runs
                    // only the guided one.
                    if (settings.modified == 0) {
                        kScalarKernels.flux_row_h(in.data(), want.data(), width, t.pass);
                        kernels_->flux_row_h(in.data(), got.data(), width, t.pass);
                        ASSERT_EQ(got, want) << "flux " << where;
                    } else {
                        kScalarKernels.guided_row_h(in.data(), guide.data(), want.data(), width, t.pass);
                        kernels_->guided_row_h(in.data(), guide.data(), got.data(), width, t.pass);
                        ASSERT_EQ(got, want) << "guided " << where;
                    }
                    // The blur takes no tables, so it runs again for every setting with the same
                    // input.
                    kScalarKernels.blur_row_h(in.data(), want.data(), width);
                    kernels_->blur_row_h(in.data(), got.data(), width);
                    ASSERT_EQ(got, want) << "blur " << where;
                }
        }
}

TEST_P(KernelVariants, VerticalKernelsMatchTheReference) {
    std::mt19937 rng(2);
    for (int radius = 1; radius <= 5; ++radius)
        for (const DiffTableSettings& settings : SettingsFor(radius)) {
            const Tables t(settings);
            for (int width : Lengths())
                for (Pattern pattern : kPatterns)
                    for (int missing = 0; missing <= radius; ++missing) {  // taps above the top
                        const size_t count = static_cast<size_t>(3 * width);
                        std::vector<std::vector<int16_t>> rows, guide_rows;
                        std::vector<const int16_t*> taps, guide_taps;
                        // Builds 2 * radius + 1 rows, where row k stands for offset k - radius
                        // from the centre.
                        for (int l = -radius; l <= radius; ++l) {
                            rows.push_back(Samples(pattern, count, rng));
                            guide_rows.push_back(Samples(Pattern::kNoise, count, rng));
                        }
                        for (size_t k = 0; k < rows.size(); ++k) {
                            // The first missing taps become null. For example, radius 2 with
                            // missing 1 gives taps {null, r1, r2, r3, r4}, and the kernel must
                            // treat null as a row that does not exist.
                            const bool above_top = static_cast<int>(k) < missing;
                            taps.push_back(above_top ? nullptr : rows[k].data());
                            guide_taps.push_back(above_top ? nullptr : guide_rows[k].data());
                        }
                        std::vector<int16_t> want(count), got(count);
                        if (settings.modified == 0) {
                            // Vertical kernels take the count in samples (3 * width), whereas the
                            // horizontal ones take pixels.
                            kScalarKernels.flux_row_v(taps.data(), want.data(), 3 * width, t.pass);
                            kernels_->flux_row_v(taps.data(), got.data(), 3 * width, t.pass);
                        } else {
                            kScalarKernels.guided_row_v(taps.data(), guide_taps.data(), want.data(), 3 * width,
                                                        t.pass);
                            kernels_->guided_row_v(taps.data(), guide_taps.data(), got.data(), 3 * width, t.pass);
                        }
                        ASSERT_EQ(got, want) << "radius " << radius << " width " << width << " missing " << missing;
                        // blur_row_v always reads five taps, but radius 1 has only three rows.
                        // Only rows 0 to 2 are used, with repeats, so the same pointers are valid
                        // for every radius.
                        const int16_t* blur_taps[5] = {rows[0].data(), rows[1].data(), rows[1].data(),
                                                       rows[2].data(), rows[0].data()};
                        kScalarKernels.blur_row_v(blur_taps, want.data(), 3 * width);
                        kernels_->blur_row_v(blur_taps, got.data(), 3 * width);
                        ASSERT_EQ(got, want) << "blur, width " << width;
                    }
        }
}

// Whole frames through the workers, with odd pitches and several threads.
TEST_P(KernelVariants, WholeFramesMatchTheReference) {
    struct Case {
        int w, h, pitch, threads, radius, iterations, modified;
    };
    // Every pitch exceeds its width, so rows have padding. Thread counts go up to 8, which with 17
    // rows leaves some threads at most a few rows each.
    for (const Case& c : {Case{37, 23, 41, 3, 3, 2, 0}, Case{37, 23, 39, 2, 5, 1, 1}, Case{130, 9, 131, 4, 2, 1, 1},
                          Case{5, 17, 7, 8, 4, 3, 0}, Case{64, 32, 97, 5, 1, 1, 1}}) {
        // results[0] holds the scalar output and results[1] the variant under test.
        std::vector<PixelYC> results[2];
        for (int pass = 0; pass < 2; ++pass) {
            // UseKernels sets the process-wide kernel choice used by ProcessFrame, so the two
            // passes differ only in the kernels.
            UseKernels(pass == 0 ? KernelVariant::kScalar : GetParam());
            yc::testing::FakeHost host({100, 60, c.iterations, c.radius, 100}, {1, c.modified}, c.threads);
            std::vector<PixelYC> edit(static_cast<size_t>(c.pitch * c.h)), scratch(edit.size());
            const auto input = yc::testing::RandomFrame(c.w, c.h, 5, 2000);
            // Copies the packed w-wide input into pitched rows. Padding elements keep their
            // value-initialised contents, and they are part of the comparison too.
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) edit[static_cast<size_t>(y * c.pitch + x)] = input[static_cast<size_t>(y * c.w + x)];
            FrameInfo frame{0, edit.data(), scratch.data(), c.w, c.h, c.pitch};
            // ProcessFrame must return 1 for the frame to count as processed.
            ASSERT_EQ(ProcessFrame(host.instance(), &frame), 1);
            // Sends the exit message to close this host instance before the next pass builds a new
            // one.
            OnHostMessage(nullptr, HostMsgExit, 0, 0, nullptr, host.instance());
            results[pass] = edit;
        }
        // Restores a vector default, AVX2 where the CPU has it and SSE2 otherwise, so tests that
        // follow do not inherit this test's last choice.
        UseKernels(KernelsFor(KernelVariant::kAvx2) != nullptr ? KernelVariant::kAvx2 : KernelVariant::kSse2);
        EXPECT_EQ(results[1], results[0]) << c.w << "x" << c.h << " pitch " << c.pitch;
    }
}

// The test names come from KernelVariantName, so a skipped variant shows up by name.
INSTANTIATE_TEST_SUITE_P(All, KernelVariants,
                         ::testing::Values(KernelVariant::kScalar, KernelVariant::kSse2, KernelVariant::kAvx2),
                         [](const ::testing::TestParamInfo<KernelVariant>& param) { return std::string(KernelVariantName(param.param)); });

}  // namespace
}  // namespace velmar
