// Prints checksums of everything whose bits must not depend on the platform:
//
//   fingerprint tables             every difference table and spatial kernel
//   fingerprint frames VELMAR TESSOLVE [DROVANE] [--hostile-fpu]
//                                  frames through the built plug-ins for a
//                                  matrix of settings, sizes, pitches and
//                                  thread counts
//
// The native and the 32-bit Windows builds must print the same text. With
// --hostile-fpu every calling thread runs in the hostile floating-point mode
// of tests/support/fp_modes.h, as a host or a display library in its process
// may leave it. A frame whose row padding the plug-in touches fails the run.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/filter_host.h"
#include "host/plugin_library.h"
#include "tests/support/fp_modes.h"
#include "tests/support/host_frame.h"
#include "velmar/diff_tables.h"

namespace {

// 64-bit FNV-1a: each byte is XORed into the hash, which is then multiplied by the FNV prime,
// starting from the offset basis; hashing the raw bytes of int32 values makes byte order part of
// the checksum.
struct Fnv {
    uint64_t hash = 1469598103934665603ull;
    void Add(const void* data, size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < bytes; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    }
};

// One line per (modified, use_exp, threshold): the curve is built once and the 101 tables scaled
// from it for strengths 0..100 go into a single checksum, so 2 x 2 x 240 = 960 lines cover 96960
// tables, the count printed last.
void PrintTables() {
    using namespace velmar;
    std::vector<double> curve(kDiffTableReach + 1);
    std::vector<int32_t> table(kDiffTableEntries);
    int count = 0;
    for (int guided : {0, 1})
        for (int use_exp : {0, 1})
            for (int threshold = 1; threshold <= 240; ++threshold) {
                BuildDiffCurve(guided, threshold, use_exp, curve.data());
                Fnv fnv;
                for (int strength = 0; strength <= 100; ++strength, ++count) {
                    ScaleDiffCurve(curve.data(), guided, strength, table.data());
                    fnv.Add(table.data(), table.size() * sizeof(int32_t));
                }
                std::printf("diff modified=%d use_exp=%d threshold=%d strengths=0..100 %016llx\n", guided, use_exp,
                            threshold, static_cast<unsigned long long>(fnv.hash));
            }
    // One line per (modified, radius) over blurs 1..100; the kernel array is zeroed before each
    // build so entries the builder leaves unset hash the same on every platform.
    for (int guided : {0, 1})
        for (int radius = 1; radius <= 5; ++radius) {
            Fnv fnv;
            for (int blur = 1; blur <= 100; ++blur) {
                int32_t kernel[kSpatialKernelSize] = {};
                BuildSpatialKernel(guided, radius, blur, kernel);
                fnv.Add(kernel, sizeof kernel);
            }
            std::printf("kernel modified=%d radius=%d blurs=1..100 %016llx\n", guided, radius,
                        static_cast<unsigned long long>(fnv.hash));
        }
    std::printf("difference tables: %d\n", count);
}

// A deterministic frame: gradients, noise and a few extreme samples.
std::vector<PixelYC> Frame(int w, int h, uint32_t seed) {
    std::vector<PixelYC> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    // Xorshift32 with shifts 13, 17 and 5. The odd multiplier spreads nearby seeds apart, and the
    // +1 moves seed 0 to state 1, since state 0 would stay 0 forever.
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto sample = [&](int base) {
                const uint32_t r = next();
                // About one sample in 97 becomes an extreme, its sign taken from the low bit; the
                // rest are base plus a value in -300..300.
                if (r % 97 == 0) return static_cast<int16_t>(r & 1 ? 32767 : -32768);
                return static_cast<int16_t>(base + static_cast<int>(r % 601) - 300);
            };
            // A braced list evaluates its elements left to right, so Y, Cb and Cr draw from the
            // generator in that order on every compiler; separate function arguments would not
            // guarantee it.
            pixels[static_cast<size_t>(y * w + x)] = {sample(2000 + 30 * x - 20 * y), sample(-400 + 15 * y),
                                                      sample(300 - 10 * x)};
        }
    return pixels;
}

struct Setting {
    const char* name;
    std::vector<std::pair<int, int>> tracks;  // index, value
    std::vector<std::pair<int, int>> checks;
};

void PrintFrames(const char* plugin_path, const std::vector<Setting>& settings, bool hostile) {
    yc::PluginLibrary library(plugin_path);
    const struct { int w, h; } sizes[] = {{1, 1}, {5, 3}, {37, 23}, {64, 48}, {130, 17}};
    for (const Setting& setting : settings)
        for (const auto& size : sizes)
            for (int pitch_extra : {0, 3})
                for (int threads : {1, 3, 8}) {
                    // A fresh host for every run, so nothing from an earlier setting, size or
                    // thread count reaches this checksum; with hostile set, the hook puts each
                    // thread the host calls into the hostile mode.
                    yc::FilterHost host(*library.descriptor(), threads,
                                        hostile ? yc::testing::EnterHostileFpMode : nullptr);
                    for (const auto& [index, value] : setting.tracks) host.SetTrack(index, value);
                    for (const auto& [index, value] : setting.checks) host.SetCheck(index, value);
                    // The seed depends only on the size, so every setting, pitch and thread count
                    // of one size filters the same input and their lines can be compared directly.
                    const auto input = Frame(size.w, size.h, static_cast<uint32_t>(size.w * 31 + size.h));
                    // The pitch is the width plus 0 or 3 elements; with 3, each row ends in
                    // padding that must come back unchanged.
                    const auto out = yc::testing::FilterThroughHost(host, input, size.w, size.h, size.w + pitch_extra);
                    // The exception ends the whole run through the handler in main with exit
                    // status 1, not just this line.
                    if (!out.padding_intact)
                        throw std::runtime_error(host.name() + " " + setting.name + " wrote into the row padding");
                    Fnv fnv;
                    fnv.Add(out.pixels.data(), out.pixels.size() * sizeof(PixelYC));
                    std::printf("%s %s %dx%d pitch=%d threads=%d %016llx\n", host.name().c_str(), setting.name, size.w,
                                size.h, size.w + pitch_extra, threads, static_cast<unsigned long long>(fnv.hash));
                }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Exactly one argument, "tables"; anything else falls through to the frames check and,
        // failing that, to the usage text.
        if (argc == 2 && std::strcmp(argv[1], "tables") == 0) {
            PrintTables();
            return 0;
        }
        // The flag counts only as the last argument and only after at least three others: "frames
        // V T --hostile-fpu" is argc 5, leaving plugins = 5 - 2 - 1 = 2.
        const bool hostile = argc >= 5 && std::strcmp(argv[argc - 1], "--hostile-fpu") == 0;
        const int plugins = argc - 2 - (hostile ? 1 : 0);
        if ((plugins == 2 || plugins == 3) && std::strcmp(argv[1], "frames") == 0) {
            // The main thread enters the mode as well, before any library is loaded or host built.
            if (hostile) yc::testing::EnterHostileFpMode();
            PrintFrames(argv[2],
                        {{"defaults", {}, {}},
                         {"guided-r5-x3", {{2, 3}, {3, 5}, {1, 60}}, {{1, 1}}},
                         {"rational-r1-blur1", {{0, 37}, {1, 240}, {3, 1}, {4, 1}}, {{0, 0}}},
                         {"guided-rational-blur37", {{1, 7}, {4, 37}, {2, 2}}, {{0, 0}, {1, 1}}}},
                        hostile);
            PrintFrames(argv[3],
                        {{"defaults", {}, {}},
                         {"dct-n64", {{0, 64}}, {{0, 0}}},
                         {"soft-n7", {{0, 7}, {1, 0}, {2, 1500}, {3, 0}}, {}},
                         {"dct-hard-n16", {{0, 16}, {1, 1500}, {2, 1500}}, {{1, 1}}}},
                        hostile);
            // drovane's tracks: sigma, n-shift, threshold; its check: the Wiener pass.
            if (plugins == 3)
                PrintFrames(argv[4],
                            {{"defaults", {}, {}},
                             {"sigma50-n64", {{0, 500}, {1, 64}}, {}},
                             {"hard-only-n5", {{0, 230}, {1, 5}, {2, 60}}, {{0, 0}}},
                             {"sigma1-n1", {{0, 10}, {1, 1}, {2, 10}}, {}}},
                            hostile);
            return 0;
        }
        std::fprintf(stderr,
                     "usage: fingerprint tables | fingerprint frames VELMAR TESSOLVE [DROVANE] [--hostile-fpu]\n");
        // Status 2 marks a usage error, apart from 1 for a run that failed.
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "fingerprint: %s\n", error.what());
        return 1;
    }
}
