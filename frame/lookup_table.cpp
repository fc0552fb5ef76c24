/*
 * Takes and returns the table's block through the plug-in heap. Releasing also drops the filed
 * working memory and nulls entries, so EnsureTable rebuilds on the next frame.
 */
#include "frame/lookup_table.h"

#include "frame/plugin_heap.h"

namespace pluginkit {

bool AllocateTable(LookupTable* table) {
    table->entries = static_cast<int32_t*>(HeapAllocate(table->bytes));
    return table->entries != nullptr;
}

void ReleaseTable(LookupTable* table) {
    HeapRelease(table->entries);
    table->entries = nullptr;
    ReleaseWorkingMemory(&table->working);
}

bool MessageReleasesTable(uint32_t message, FilterInstance* instance) {
    if (message == HostMsgExit) return true;
    // Any other message, or an active-changed while the filter stays active, keeps the table.
    return message == HostMsgActiveChanged && instance->services->IsFilterActive(instance) == 0;
}

}  // namespace pluginkit
