/*
 * Keeps one heap block per filter, reused while it is large enough and replaced otherwise.
 */
#include "frame/working_memory.h"

#include "frame/plugin_heap.h"

namespace pluginkit {

void* EnsureWorkingMemory(WorkingMemory* memory, size_t bytes) {
    if (memory->block != nullptr && memory->bytes >= bytes) return memory->block;
    ReleaseWorkingMemory(memory);
    memory->block = HeapAllocate(bytes);
    // On failure, bytes stays 0 from the release, so nothing counts as held.
    if (memory->block != nullptr) memory->bytes = bytes;
    return memory->block;
}

void ReleaseWorkingMemory(WorkingMemory* memory) {
    HeapRelease(memory->block);
    memory->block = nullptr;
    memory->bytes = 0;
}

}  // namespace pluginkit
