// Runs a variant and the reference on every check input of a kernel entry
// and reports the first input on which their outputs differ in any bit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kernel_check/kernel_entry.h"

namespace kernel_check {

struct Mismatch {
    int index;          // number of the input in the entry's check inputs
    std::string input;  // its description
    size_t element;     // first differing output element
    int64_t got, want;  // its value from the variant and from the reference
};

// The signed little-endian element `i` of `width` bytes.
int64_t ElementAt(const std::vector<uint8_t>& bytes, size_t i, int width);

// The first difference between `got` and `want`, two outputs of the same
// call, as elements of `width` bytes.
std::optional<size_t> FirstDifferentElement(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                                            int width);

// The first input on which `variant` and `reference` write different bytes,
// or nothing when they agree on all of them.
template <typename Kernels>
std::optional<Mismatch> FindMismatch(const KernelEntry<Kernels>& entry, const Kernels& reference,
                                     const Kernels& variant) {
    const InputSet<Kernels> inputs = entry.check_inputs();
    for (int i = 0; i < inputs.count; ++i) {
        KernelCall<Kernels> call = inputs.make(i);
        call.Reset();
        call.run(reference);
        const std::vector<uint8_t> want = call.Output();
        call.Reset();
        call.run(variant);
        const std::vector<uint8_t> got = call.Output();
        if (const auto at = FirstDifferentElement(got, want, call.element_bytes))
            return Mismatch{i, call.input, *at, ElementAt(got, *at, call.element_bytes),
                            ElementAt(want, *at, call.element_bytes)};
    }
    return std::nullopt;
}

}  // namespace kernel_check
