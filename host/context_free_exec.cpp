#include "host/context_free_exec.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

namespace yc {

namespace {

// Each live host takes one; a run with many frame threads of a plug-in
// given by path holds one per thread.
constexpr size_t kSlots = 256;

struct Slot {
    std::atomic<bool> taken{false};
    pluginkit::Executor executor{};
};

std::array<Slot, kSlots> g_slots;

// A plug-in's C code calls it: nothing may be thrown from here, and a
// failure is the service's 0.
template <size_t kIndex>
int FRAME_CDECL ServeSlot(WorkerFn worker, void* param1, void* param2) noexcept {
    if (worker == nullptr) return 0;
    try {
        return pluginkit::Execute(g_slots[kIndex].executor, worker, param1, param2);
    } catch (...) {
        return 0;
    }
}

template <size_t... kIndex>
constexpr std::array<ExecMultiThreadFn, kSlots> SlotFunctions(std::index_sequence<kIndex...>) {
    return {&ServeSlot<kIndex>...};
}

constexpr std::array<ExecMultiThreadFn, kSlots> kSlotFunctions = SlotFunctions(std::make_index_sequence<kSlots>{});

}  // namespace

ContextFreeExec::ContextFreeExec(pluginkit::Executor executor) {
    for (size_t i = 0; i < kSlots; ++i) {
        bool free = false;
        if (!g_slots[i].taken.compare_exchange_strong(free, true, std::memory_order_acquire)) continue;
        // Written before the function is handed to any plug-in.
        g_slots[i].executor = executor;
        slot_ = i;
        return;
    }
    throw std::runtime_error("cannot host more than " + std::to_string(kSlots) + " filters at once");
}

ContextFreeExec::~ContextFreeExec() { g_slots[slot_].taken.store(false, std::memory_order_release); }

ExecMultiThreadFn ContextFreeExec::function() const { return kSlotFunctions[slot_]; }

}  // namespace yc
