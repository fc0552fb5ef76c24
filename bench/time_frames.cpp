// Times a plug-in on frames held in memory, as the editor runs it: prints
// the mean seconds per frame of the frame callback alone.
//
//   bench_time_frames PLUGIN WxH FRAMES.yc THREADS [TRACK=VALUE|check:N=VALUE]...
//
// The frames are read first; each is copied into the host's image before
// its call, outside the timed region.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/filter_host.h"
#include "host/plugin_library.h"

int main(int argc, char** argv) {
    try {
        if (argc < 5)
            throw std::runtime_error("usage: bench_time_frames PLUGIN WxH FRAMES.yc THREADS [track:N=V|check:N=V]...");
        const std::string size = argv[2];
        const int w = std::stoi(size.substr(0, size.find('x')));
        const int h = std::stoi(size.substr(size.find('x') + 1));
        std::ifstream in(argv[3], std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t frame_pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
        const size_t frames = bytes.size() / (frame_pixels * sizeof(PixelYC));
        if (frames == 0) throw std::runtime_error("no whole frame in " + std::string(argv[3]));

        yc::PluginLibrary library(argv[1]);
        yc::FilterHost host(*library.descriptor(), std::stoi(argv[4]));
        for (int i = 5; i < argc; ++i) {
            const std::string arg = argv[i];
            const int index = std::stoi(arg.substr(6, arg.find('=') - 6));
            const int value = std::stoi(arg.substr(arg.find('=') + 1));
            if (arg.rfind("track:", 0) == 0)
                host.SetTrack(index, value);
            else
                host.SetCheck(index, value);
        }
        yc::YcImage image(w, h, yc::DefaultPitch(w));
        const auto* pixels = reinterpret_cast<const PixelYC*>(bytes.data());
        image.LoadPacked(pixels);
        host.ProcessFrame(image);  // builds the table, warms the caches
        std::chrono::duration<double> total{};
        for (size_t f = 0; f < frames; ++f) {
            image.LoadPacked(pixels + f * frame_pixels);
            const auto start = std::chrono::steady_clock::now();
            host.ProcessFrame(image);
            total += std::chrono::steady_clock::now() - start;
        }
        std::printf("%.6f\n", total.count() / static_cast<double>(frames));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_time_frames: %s\n", error.what());
        return 1;
    }
}
