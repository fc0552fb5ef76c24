// The lifecycle of a plug-in's process-wide lookup table: created and built on
// the first frame, rebuilt in place whenever a control changes, released when
// the filter is switched off or the host shuts down.
#pragma once

#include <cstdint>

#include "frame/host_contract.h"

namespace frame {

// Fills every entry of the table from the instance's current controls.
typedef void (*TableBuilder)(const FilterInstance* instance, int32_t* entries);

struct LookupTable {
    int32_t* entries;  // null while no table exists
    uint32_t bytes;    // size of the heap block
    TableBuilder build;
};

// First step of every frame: allocate and build the table if it is missing.
// Returns false when the allocation failed; the table then stays missing and
// the next frame tries again.
bool EnsureTable(LookupTable* table, const FilterInstance* instance);

// Body of OnSettingsChanged: rebuild in place if the table exists. Returns 1.
int RebuildTable(LookupTable* table, const FilterInstance* instance);

// Body of OnHostMessage: release on exit, and on a switch-off as reported by
// the host's IsFilterActive. Returns 0.
int HandleHostMessage(LookupTable* table, uint32_t message, FilterInstance* instance);

void ReleaseTable(LookupTable* table);

}  // namespace frame
