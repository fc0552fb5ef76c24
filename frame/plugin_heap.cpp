#include "frame/plugin_heap.h"

#include <cstdlib>

namespace pluginkit {

namespace {
// Allocations happen only on the host's calling thread, never in workers.
int g_fail_countdown = 0;
}  // namespace

void* HeapAllocate(size_t bytes) {
    if (g_fail_countdown > 0 && --g_fail_countdown == 0) return nullptr;
    return std::malloc(bytes);
}

void HeapRelease(void* block) { std::free(block); }

void FailHeapAllocationAt(int n) { g_fail_countdown = n < 0 ? 0 : n; }

}  // namespace pluginkit
