// What the checker, the benchmarks and the fuzzers know about one kernel of
// a plug-in: its slot's name, whether a variant ported it, and the inputs to
// run it on. A plug-in lists one entry per slot of its kernel record; every
// registered variant is then checked and timed on the same inputs.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kernel_check {

// A buffer a kernel writes, with the contents it starts from. Guard zones
// around the kernel's own range belong to it, so that a write past the end
// shows up as a difference.
struct OutputBuffer {
    void* data;
    size_t bytes;
    std::vector<uint8_t> initial;
};

// One input of one kernel, ready to run on any variant. The buffers live in
// `owned`; `run` calls the entry's slot of the kernels it is given on them.
template <typename Kernels>
struct KernelCall {
    std::string input;      // what the input is: settings, size, pattern, seed
    int pixels = 0;         // pixels one run covers, for the benchmarks' rates
    int element_bytes = 2;  // width of the signed elements of the output, for messages
    std::shared_ptr<void> owned;
    std::vector<OutputBuffer> outputs;
    std::function<void(const Kernels&)> run;

    // Registers `bytes` at `data` as written, starting from their present contents.
    void Writes(void* data, size_t bytes) {
        const auto* first = static_cast<const uint8_t*>(data);
        outputs.push_back(OutputBuffer{data, bytes, std::vector<uint8_t>(first, first + bytes)});
    }
    // Puts every written buffer back to its initial contents.
    void Reset() {
        for (OutputBuffer& out : outputs) std::memcpy(out.data, out.initial.data(), out.bytes);
    }
    // Every written buffer, one after the other.
    std::vector<uint8_t> Output() const {
        std::vector<uint8_t> bytes;
        for (const OutputBuffer& out : outputs) {
            const auto* first = static_cast<const uint8_t*>(out.data);
            bytes.insert(bytes.end(), first, first + out.bytes);
        }
        return bytes;
    }
};

// A deterministic, numbered family of inputs: input i is the same on every
// run, so that its number reproduces a failure.
template <typename Kernels>
struct InputSet {
    int count = 0;
    std::function<KernelCall<Kernels>(int index)> make;
};

template <typename Kernels>
struct KernelEntry {
    const char* kernel;                         // the slot's name
    bool (*ported)(const Kernels& registered);  // false: the slot is null and the reference runs
    InputSet<Kernels> (*check_inputs)();        // everything the checker proves equal on
    InputSet<Kernels> (*bench_inputs)();        // typical inputs the benchmarks time
};

// Whether a registered row filled the slot; for KernelEntry::ported.
template <auto kSlot, typename Kernels>
bool SlotPorted(const Kernels& registered) {
    return registered.*kSlot != nullptr;
}

}  // namespace kernel_check
