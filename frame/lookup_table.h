// The lifecycle of a plug-in's lookup table: allocated and built on the
// first frame, rebuilt in place whenever a control changes, released when
// the filter is switched off or the host shuts down. A filter that keeps
// memory to work in between frames files it with the table, so that the same
// moments release it.
//
// A plug-in state is any record with a `LookupTable table` member for which
// `BuildTable(State*, const Settings&)` (found by argument-dependent lookup)
// fills the table and whatever else belongs to the same build.
#pragma once

#include <cstdint>

#include "frame/host_contract.h"
#include "frame/working_memory.h"

namespace pluginkit {

struct LookupTable {
    int32_t* entries;                      // heap block, null while no table exists
    uint32_t bytes;                        // size of the block
    WorkingMemory working = {nullptr, 0};  // the filter's frame memory, if it keeps any
};

// Allocates the block; false when the heap cannot supply it.
bool AllocateTable(LookupTable* table);
// Releases the block and the working memory, if any.
void ReleaseTable(LookupTable* table);

// First step of every frame: allocate and build the table if it is missing.
// Returns false when the allocation failed; the table then stays missing and
// the next frame tries again.
template <typename State, typename Settings>
bool EnsureTable(State* state, const Settings& settings) {
    if (state->table.entries != nullptr) return true;
    if (!AllocateTable(&state->table)) return false;
    BuildTable(state, settings);
    return true;
}

// A control changed: rebuild in place if the table exists; with no table the
// next frame builds from the values current then.
template <typename State, typename Settings>
void RebuildTable(State* state, const Settings& settings) {
    if (state->table.entries != nullptr) BuildTable(state, settings);
}

// Whether a host message releases the table: the host's exit, or a switch-off
// as reported by the host's IsFilterActive.
bool MessageReleasesTable(uint32_t message, FilterInstance* instance);

}  // namespace pluginkit
