/*
 * Decodes outputs as signed little-endian elements and locates the first differing one for
 * FindMismatch.
 */
#include "kernel_check/variant_comparison.h"

namespace kernel_check {

int64_t ElementAt(const std::vector<uint8_t>& bytes, size_t i, int width) {
    uint64_t v = 0;
    for (int b = width - 1; b >= 0; --b) v = v << 8 | bytes[i * static_cast<size_t>(width) + static_cast<size_t>(b)];
    // Sign-extend from the element's top bit.
    const int unused = 64 - 8 * width;
    // For width 2 unused is 48: 0xFFFE shifted up and back gives -2.
    return unused == 0 ? static_cast<int64_t>(v) : static_cast<int64_t>(v << unused) >> unused;
}

std::optional<size_t> FirstDifferentElement(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                                            int width) {
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) return i / static_cast<size_t>(width);
    return std::nullopt;
}

}  // namespace kernel_check
