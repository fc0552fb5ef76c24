#include "frame/plugin_heap.h"

#include <cstdlib>
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace pluginkit {

namespace {
// Allocations happen only on the host's calling thread, never in workers.
int g_fail_countdown = 0;
}  // namespace

void* HeapAllocate(size_t bytes) {
    if (g_fail_countdown > 0 && --g_fail_countdown == 0) return nullptr;
#if defined(_WIN32)
    return _aligned_malloc(bytes, kHeapAlignment);
#else
    void* block = nullptr;
    return posix_memalign(&block, kHeapAlignment, bytes) == 0 ? block : nullptr;
#endif
}

void HeapRelease(void* block) {
#if defined(_WIN32)
    _aligned_free(block);
#else
    std::free(block);
#endif
}

void FailHeapAllocationAt(int n) { g_fail_countdown = n < 0 ? 0 : n; }

}  // namespace pluginkit
