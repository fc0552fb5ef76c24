// What the machine itself gives when eight threads work instead of one, with
// none of our code in the way: loops of the kinds our filters run, each on 1
// thread and then on THREADS threads, alternating, several rounds.
//
//   bench_machine_scaling [THREADS] [ROUNDS]
//
// The compute loops (scalar integer, AVX2 and AVX-512 multiply-add chains
// such as the block transforms run) give every thread the same work: the
// wall-time ratio says how much faster THREADS threads get as much done
// each as one thread does alone (THREADS at best). The streaming copy splits
// a fixed 2 x 25 MB over the threads, as a filter pass over a 1080p image
// does: its ratio is capped by memory bandwidth. "per processor second"
// compares the work done per second of processor time with one thread's: 1
// means the cores run as fast with all busy as with one (no shared core or
// frequency drop), below 1 means each busy core got slower.
#include <immintrin.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

volatile float g_float_sink;
volatile uint32_t g_int_sink;

// Eight independent chains, enough to keep the vector units busy.
__attribute__((target("avx512f"))) void Avx512Chains(int64_t steps) {
    __m512 a[8];
    for (int i = 0; i < 8; ++i) a[i] = _mm512_set1_ps(1.0f + static_cast<float>(i) * 1e-3f);
    const __m512 scale = _mm512_set1_ps(0.9999f);
    const __m512 offset = _mm512_set1_ps(1e-4f);
    for (int64_t k = 0; k < steps; ++k)
        for (int i = 0; i < 8; ++i) a[i] = _mm512_add_ps(_mm512_mul_ps(a[i], scale), offset);
    __m512 sum = a[0];
    for (int i = 1; i < 8; ++i) sum = _mm512_add_ps(sum, a[i]);
    float lanes[16];
    _mm512_storeu_ps(lanes, sum);
    g_float_sink = lanes[0];
}

__attribute__((target("avx2"))) void Avx2Chains(int64_t steps) {
    __m256 a[8];
    for (int i = 0; i < 8; ++i) a[i] = _mm256_set1_ps(1.0f + static_cast<float>(i) * 1e-3f);
    const __m256 scale = _mm256_set1_ps(0.9999f);
    const __m256 offset = _mm256_set1_ps(1e-4f);
    for (int64_t k = 0; k < steps; ++k)
        for (int i = 0; i < 8; ++i) a[i] = _mm256_add_ps(_mm256_mul_ps(a[i], scale), offset);
    __m256 sum = a[0];
    for (int i = 1; i < 8; ++i) sum = _mm256_add_ps(sum, a[i]);
    float lanes[8];
    _mm256_storeu_ps(lanes, sum);
    g_float_sink = lanes[0];
}

void ScalarChains(int64_t steps) {
    uint32_t x = 1, y = 2, z = 3, w = 4;
    for (int64_t k = 0; k < steps; ++k) {
        x = x * 1664525u + 1013904223u;
        y ^= y << 13;
        y ^= y >> 17;
        z += x ^ y;
        w = w * 3 + z;
    }
    g_int_sink = x ^ y ^ z ^ w;
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Timing {
    double wall;
    double cpu;
};

template <typename Body>
Timing RunOn(int threads, Body body) {
    const double cpu_start = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> running;
    for (int i = 1; i < threads; ++i) running.emplace_back([&, i] { body(i, threads); });
    body(0, threads);
    for (auto& thread : running) thread.join();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            ProcessCpuSeconds() - cpu_start};
}

struct Spread {
    double median, low, high;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 8;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (threads < 2 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_machine_scaling [THREADS >= 2] [ROUNDS >= 1]\n");
        return 1;
    }
    // Copies of an image and a half at 1080p, as a filter pass reads and writes.
    std::vector<char> source(25u << 20, 1);
    std::vector<char> target(25u << 20, 0);
    constexpr int kCopies = 40;

    struct Loop {
        const char* name;
        bool split;  // the work is shared out (true) or given to every thread (false)
        void (*body)(int index, int count, std::vector<char>& source, std::vector<char>& target);
    };
    const Loop loops[] = {
        {"scalar", false, [](int, int, std::vector<char>&, std::vector<char>&) { ScalarChains(120'000'000); }},
        {"avx2", false, [](int, int, std::vector<char>&, std::vector<char>&) { Avx2Chains(30'000'000); }},
        {"avx512", false, [](int, int, std::vector<char>&, std::vector<char>&) { Avx512Chains(30'000'000); }},
        {"copy 25 MB", true,
         [](int index, int count, std::vector<char>& from, std::vector<char>& to) {
             const size_t part = from.size() / static_cast<size_t>(count);
             const size_t offset = part * static_cast<size_t>(index);
             for (int r = 0; r < kCopies; ++r) std::memcpy(to.data() + offset, from.data() + offset, part);
         }},
    };
    std::printf("%d threads against 1, %d rounds; median (lowest..highest)\n", threads, rounds);
    for (const Loop& loop : loops) {
        std::vector<double> speedups, per_cpu;
        for (int r = 0; r < rounds; ++r) {
            const auto body = [&](int index, int count) { loop.body(index, count, source, target); };
            const Timing one = RunOn(1, body);
            const Timing many = RunOn(threads, body);
            const double work = loop.split ? 1.0 : static_cast<double>(threads);
            speedups.push_back(work * one.wall / many.wall);
            per_cpu.push_back(work * one.cpu / many.cpu);
        }
        const Spread speedup = SpreadOf(speedups);
        const Spread cpu = SpreadOf(per_cpu);
        std::printf("%-11s wall %.2fx (%.2f..%.2f), work per processor second %.2f (%.2f..%.2f) of one thread's\n",
                    loop.name, speedup.median, speedup.low, speedup.high, cpu.median, cpu.low, cpu.high);
    }
    return 0;
}
