// Instruction-set variants of a plug-in's kernels.
//
// A plug-in groups its kernels in a record of function pointers (one slot per
// kernel) and registers one record per instruction set in a table whose
// first row is the plain scalar reference. A variant may port only some
// kernels: its other slots stay null and are filled from the reference when
// the table is resolved, once, at load. Tests, benchmarks and fuzzers iterate
// the same table, so a new row reaches all of them.
#pragma once

#include <cstddef>
#include <tuple>

namespace pluginkit {

// An instruction set a variant may be written for.
struct InstructionSet {
    const char* name;       // "scalar", "sse2", "avx2": as tests and benchmarks print it
    bool (*supported)();    // whether this processor runs it
};

extern const InstructionSet kScalarIsa;
extern const InstructionSet kSse2Isa;
extern const InstructionSet kAvx2Isa;

// One row of a registry: the kernels written for one instruction set.
template <typename Kernels>
struct VariantRow {
    const InstructionSet* isa;
    const Kernels* kernels;  // null slots fall back to the reference
};

// A plug-in's registered variants, resolved: every slot filled, and whether
// this processor can run each. Rows are in order of preference, the
// reference first; the last supported one is the fastest.
template <typename Kernels>
class KernelRegistry {
public:
    static constexpr size_t kMaxRows = 8;

    // `slots` lists every member of Kernels (a tuple of pointers to members).
    template <size_t kRows, typename Slots>
    KernelRegistry(const VariantRow<Kernels> (&rows)[kRows], const Slots& slots) : size_(static_cast<int>(kRows)) {
        static_assert(kRows >= 1 && kRows <= kMaxRows);
        static_assert(sizeof(Kernels) == std::tuple_size_v<Slots> * sizeof(void (*)()), "every kernel slot is listed");
        for (size_t i = 0; i < kRows; ++i) {
            isa_[i] = rows[i].isa;
            supported_[i] = rows[i].isa->supported();
            registered_[i] = rows[i].kernels;
            resolved_[i] = *rows[i].kernels;
            auto fill = [&](auto slot) {
                if (resolved_[i].*slot == nullptr) resolved_[i].*slot = rows[0].kernels->*slot;
            };
            std::apply([&](auto... slot) { (fill(slot), ...); }, slots);
        }
    }

    int size() const { return size_; }
    const InstructionSet& isa(int row) const { return *isa_[row]; }
    bool supported(int row) const { return supported_[row]; }
    // The row as registered: null slots were not ported to its instruction set.
    const Kernels& registered(int row) const { return *registered_[row]; }
    // The row with every slot filled.
    const Kernels& kernels(int row) const { return resolved_[row]; }
    const Kernels& reference() const { return resolved_[0]; }
    const Kernels& fastest() const {
        for (int row = size() - 1; row > 0; --row)
            if (supported(row)) return resolved_[row];
        return resolved_[0];
    }

private:
    int size_;
    const InstructionSet* isa_[kMaxRows] = {};
    bool supported_[kMaxRows] = {};
    const Kernels* registered_[kMaxRows] = {};
    Kernels resolved_[kMaxRows] = {};
};

}  // namespace pluginkit
