// The tables a plug-in loaded in this process should hold for the fake
// host's current controls, and the tables it does hold: what the lifecycle
// tests compare after every event.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "drovane/plugin.h"
#include "fake_host.h"
#include "tessolve/plugin.h"
#include "velmar/plugin.h"

namespace yc::testing {

// velmar: the difference table followed by the kernel's 2r + 1 weights.
inline std::vector<int32_t> VelmarExpectedTables(FakeHost& host) {
    std::vector<int32_t> diff(velmar::kDiffTableEntries), kernel(velmar::kSpatialKernelSize);
    velmar::BuildDiffTablesInto(
        {host.check(velmar::kGuided), host.track(velmar::kStrength), host.track(velmar::kThreshold),
         host.track(velmar::kRadius), host.check(velmar::kUseExp), host.track(velmar::kBlur)},
        diff.data(), kernel.data());
    diff.insert(diff.end(), kernel.begin(), kernel.begin() + 2 * host.track(velmar::kRadius) + 1);
    return diff;
}

// Empty while the library holds no table.
inline std::vector<int32_t> VelmarCurrentTables(FakeHost& host) {
    const velmar::SmootherState& state = velmar::HostState();
    if (state.table.entries == nullptr) return {};
    std::vector<int32_t> entries(state.table.entries, state.table.entries + velmar::kDiffTableEntries);
    entries.insert(entries.end(), state.spatial_kernel, state.spatial_kernel + 2 * host.track(velmar::kRadius) + 1);
    return entries;
}

inline std::vector<int32_t> TessolveExpectedTable(FakeHost& host) {
    std::vector<int32_t> table(tessolve::kShrinkTableEntries);
    tessolve::BuildShrinkTableInto(
        {host.track(tessolve::kMode), host.track(tessolve::kThreshold), host.track(tessolve::kStrength)}, table.data());
    return table;
}

inline std::vector<int32_t> TessolveCurrentTable(FakeHost&) {
    const int32_t* table = tessolve::HostState().table.entries;
    return table == nullptr ? std::vector<int32_t>()
                            : std::vector<int32_t>(table, table + tessolve::kShrinkTableEntries);
}

// drovane: the shrink constants' words, bit for bit.
inline std::vector<int32_t> DrovaneWords(const void* table) {
    std::vector<int32_t> words(sizeof(drovane::ShrinkConstants) / sizeof(int32_t));
    std::memcpy(words.data(), table, sizeof(drovane::ShrinkConstants));
    return words;
}

inline std::vector<int32_t> DrovaneExpectedTable(FakeHost& host) {
    const drovane::ShrinkConstants constants =
        drovane::ShrinkConstantsOf({host.track(drovane::kSigma), host.track(drovane::kShifts),
                                    host.track(drovane::kThreshold), host.check(drovane::kWiener)});
    return DrovaneWords(&constants);
}

inline std::vector<int32_t> DrovaneCurrentTable(FakeHost&) {
    const void* table = drovane::HostState().table.entries;
    return table == nullptr ? std::vector<int32_t>() : DrovaneWords(table);
}

}  // namespace yc::testing
