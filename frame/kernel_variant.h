// Instruction-set variants of a plug-in's kernels.
//
// A plug-in groups its kernels in a record of function pointers (one slot per
// kernel) and registers one record per instruction set in a table whose
// first row is the plain scalar reference. A variant may port only some
// kernels: its other slots stay null and are filled from the reference when
// a set is resolved. Tests, benchmarks and fuzzers iterate
// the same table, so a new row reaches all of them.
#pragma once

#include <cstddef>
#include <tuple>

namespace pluginkit {

// An instruction set a variant may be written for.
struct InstructionSet {
    const char* name;     // "scalar", "sse2", "avx2": as tests and benchmarks print it
    bool (*supported)();  // whether this processor runs it
};

extern const InstructionSet kScalarIsa;
extern const InstructionSet kSse2Isa;
extern const InstructionSet kAvx2Isa;
// AVX-512 F, BW, DQ and VL, with the operating system saving the wide state.
extern const InstructionSet kAvx512Isa;

// One row of a registry: the kernels written for one instruction set.
template <typename Kernels>
struct VariantRow {
    const InstructionSet* isa;
    const Kernels* kernels;  // null slots fall back to the reference
};

// A plug-in's registered variants. Rows are in order of preference, the
// reference first; the last one this processor supports is the fastest.
// The registry holds no state of its own: a kernel set is resolved (null
// slots filled from the reference) whenever one is asked for, and callers
// keep the copy.
template <typename Kernels, typename Slots>
class KernelRegistry {
public:
    static constexpr size_t kMaxRows = 8;

    // `slots` lists every member of Kernels (a tuple of pointers to members).
    template <size_t kRows>
    constexpr KernelRegistry(const VariantRow<Kernels> (&rows)[kRows], const Slots& slots)
        : size_(static_cast<int>(kRows)), slots_(slots) {
        static_assert(kRows >= 1 && kRows <= kMaxRows);
        static_assert(sizeof(Kernels) == std::tuple_size_v<Slots> * sizeof(void (*)()), "every kernel slot is listed");
        for (size_t i = 0; i < kRows; ++i) rows_[i] = rows[i];
    }

    constexpr int size() const { return size_; }
    const InstructionSet& isa(int row) const { return *rows_[row].isa; }
    bool supported(int row) const { return rows_[row].isa->supported(); }
    // The row as registered: null slots were not ported to its instruction set.
    const Kernels& registered(int row) const { return *rows_[row].kernels; }
    // The row with every slot filled.
    Kernels kernels(int row) const {
        Kernels resolved = *rows_[row].kernels;
        const Kernels& reference = *rows_[0].kernels;
        auto fill = [&](auto slot) {
            if (resolved.*slot == nullptr) resolved.*slot = reference.*slot;
        };
        std::apply([&](auto... slot) { (fill(slot), ...); }, slots_);
        return resolved;
    }
    Kernels reference() const { return kernels(0); }
    Kernels fastest() const {
        for (int row = size_ - 1; row > 0; --row)
            if (supported(row)) return kernels(row);
        return kernels(0);
    }

private:
    int size_;
    Slots slots_;
    VariantRow<Kernels> rows_[kMaxRows] = {};
};

}  // namespace pluginkit
