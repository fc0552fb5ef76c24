// Times a plug-in on frames held in memory, as the editor runs it: prints
// the mean seconds per frame of the frame callback alone.
//
//   bench_time_frames PLUGIN WxH FRAMES.yc THREADS [--cpu] [track:N=VALUE|check:N=VALUE]...
//
// --cpu prints two more figures on the same line, per frame in those calls
// and summed over the process's threads: the processor seconds spent, and
// the seconds its threads were ready to run but waited for a core (Linux's
// schedstat). Against one thread the first tells the extra work that running
// on many costs (slower cores when all are busy, memory, spinning); the
// second how much of the wall time a shared machine took away. What is left
// of THREADS x wall is the threads' own idling: waits for the others.
//
// The frames are read first; each is copied into the host's image before
// its call, outside the timed region.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/filter_host.h"
#include "host/plugin_library.h"

namespace {

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds the process's threads have waited on a run queue so far (the
// second field of each thread's schedstat, in nanoseconds); 0 where the
// system does not keep it.
double RunQueueSeconds() {
    double total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream stat(task.path() / "schedstat");
        double running = 0;
        double waiting = 0;
        if (stat >> running >> waiting) total += waiting * 1e-9;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc < 5)
            throw std::runtime_error(
                "usage: bench_time_frames PLUGIN WxH FRAMES.yc THREADS [--cpu] [track:N=V|check:N=V]...");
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
        bool print_cpu = false;
        for (int i = 5; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg == "--cpu") {
                print_cpu = true;
                continue;
            }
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
        double cpu_total = 0;
        double queue_total = 0;
        for (size_t f = 0; f < frames; ++f) {
            image.LoadPacked(pixels + f * frame_pixels);
            const double queue_start = print_cpu ? RunQueueSeconds() : 0;
            const double cpu_start = ProcessCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            host.ProcessFrame(image);
            total += std::chrono::steady_clock::now() - start;
            cpu_total += ProcessCpuSeconds() - cpu_start;
            if (print_cpu) queue_total += RunQueueSeconds() - queue_start;
        }
        const double count = static_cast<double>(frames);
        if (print_cpu)
            std::printf("%.6f %.6f %.6f\n", total.count() / count, cpu_total / count, queue_total / count);
        else
            std::printf("%.6f\n", total.count() / count);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_time_frames: %s\n", error.what());
        return 1;
    }
}
