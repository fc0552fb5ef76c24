#include "frame/lookup_table.h"

#include "frame/plugin_heap.h"

namespace frame {

bool EnsureTable(LookupTable* table, const FilterInstance* instance) {
    if (table->entries != nullptr) return true;
    auto* entries = static_cast<int32_t*>(HeapAllocate(table->bytes));
    if (entries == nullptr) return false;
    table->entries = entries;
    table->build(instance, entries);
    return true;
}

int RebuildTable(LookupTable* table, const FilterInstance* instance) {
    if (table->entries != nullptr) table->build(instance, table->entries);
    return 1;
}

void ReleaseTable(LookupTable* table) {
    HeapRelease(table->entries);
    table->entries = nullptr;
}

int HandleHostMessage(LookupTable* table, uint32_t message, FilterInstance* instance) {
    if (message == HostMsgExit) {
        ReleaseTable(table);
    } else if (message == HostMsgActiveChanged) {
        if (instance->services->IsFilterActive(instance) == 0) ReleaseTable(table);
    }
    return 0;
}

}  // namespace frame
