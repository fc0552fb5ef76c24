// The one place where a plug-in takes memory from the process heap. Keeping
// every allocation behind this seam lets tests make the N-th one fail.
#pragma once

#include <cstddef>

namespace pluginkit {

// Every block starts on a cache line: enough for any record of ours (the
// denoiser's blocks are 16-byte aligned), whatever the C run-time's malloc
// gives (8 bytes on 32-bit Windows).
inline constexpr size_t kHeapAlignment = 64;

// Returns null when the heap cannot supply the block. The block is not zeroed.
void* HeapAllocate(size_t bytes);
void HeapRelease(void* block);

// Test seam: the n-th allocation from now on fails (1 = the next one);
// 0 switches failure injection off. Not reachable from the host.
void FailHeapAllocationAt(int n);

}  // namespace pluginkit
