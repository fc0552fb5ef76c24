// Memory a filter works in while it filters a frame, kept from one frame to
// the next so that, once the first frame has run, a frame of the same size
// takes nothing from the heap. It is filed with the instance's lookup table
// and released with it (frame/lookup_table.h): when the filter is switched
// off, when the host shuts down, or when the instance ends.
#pragma once

#include <cstddef>

namespace pluginkit {

struct WorkingMemory {
    void* block;   // heap block, null while none is held
    size_t bytes;  // its size
};

// A block of at least `bytes`: the one held when it is large enough, else a
// new one in its place (the old one is released first, so that the two are
// never held together). Null when the heap cannot supply it; nothing is held
// then. The block's contents are whatever the last frame left.
void* EnsureWorkingMemory(WorkingMemory* memory, size_t bytes);
// Releases the block, if any.
void ReleaseWorkingMemory(WorkingMemory* memory);

}  // namespace pluginkit
