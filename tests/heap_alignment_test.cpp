// Over-aligned records must come out of every allocator aligned. On 32-bit
// Windows the C run-time's malloc gives 8-byte blocks while the compiler
// assumes 16 for new, make_shared and std::allocator unless told otherwise;
// a misaligned block then faults in the first aligned SSE load, or not,
// depending on the heap's layout. Each allocator is asked many times, with
// small blocks of varied sizes in between so that both kinds of start
// address come up, and every address is checked.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "drovane/block.h"
#include "frame/plugin_heap.h"
#include "tessolve/block.h"

namespace {

// The denoiser's three planes of a block, as its worker and the kernel
// checker hold them: aligned through their members.
struct BlockPlanes {
    tessolve::Block8x8 p[3];
};

// A record aligned to a cache line, beyond anything the C run-time promises
// on any platform.
struct alignas(64) CacheLineRecord {
    unsigned char bytes[64];
};

constexpr int kAllocations = 256;

bool Misaligned(const void* p, size_t alignment) { return reinterpret_cast<uintptr_t>(p) % alignment != 0; }

// Keeps every block alive until the end of the test, so that the heap cannot
// hand the same address out twice.
class Allocations {
public:
    // A small block of a varying size between two allocations under test.
    void Interleave(int i) { fillers_.push_back(std::make_unique<char[]>(static_cast<size_t>(8 * (i % 7) + 4))); }
    template <typename Owner>
    void Keep(Owner owner) {
        owners_.push_back(std::make_shared<Owner>(std::move(owner)));
    }

private:
    std::vector<std::unique_ptr<char[]>> fillers_;
    std::vector<std::shared_ptr<void>> owners_;
};

// One way of allocating a T: returns the address of the object it made.
template <typename T>
struct Route {
    const char* name;
    const void* (*allocate)(Allocations& keep);
};

template <typename T>
const Route<T> kRoutes[] = {
    {"new",
     [](Allocations& keep) -> const void* {
         std::unique_ptr<T> p(new T);
         const void* address = p.get();
         keep.Keep(std::move(p));
         return address;
     }},
    {"new[]",
     [](Allocations& keep) -> const void* {
         std::unique_ptr<T[]> p(new T[3]);
         const void* address = p.get();
         keep.Keep(std::move(p));
         return address;
     }},
    {"make_unique",
     [](Allocations& keep) -> const void* {
         auto p = std::make_unique<T>();
         const void* address = p.get();
         keep.Keep(std::move(p));
         return address;
     }},
    {"make_shared",
     [](Allocations& keep) -> const void* {
         auto p = std::make_shared<T>();
         keep.Keep(p);
         return p.get();
     }},
    {"vector",
     [](Allocations& keep) -> const void* {
         std::vector<T> v(2);
         const void* address = v.data();
         keep.Keep(std::move(v));
         return address;
     }},
};

template <typename T>
class OverAlignedRecord : public ::testing::Test {};

using OverAlignedRecords =
    ::testing::Types<tessolve::Block8x8, BlockPlanes, drovane::CoefficientBlock, CacheLineRecord>;
TYPED_TEST_SUITE(OverAlignedRecord, OverAlignedRecords);

TYPED_TEST(OverAlignedRecord, IsAlignedByEveryStandardAllocator) {
    static_assert(alignof(TypeParam) > 8, "a record the C run-time's malloc alone would misalign");
    for (const Route<TypeParam>& route : kRoutes<TypeParam>) {
        Allocations keep;
        int misaligned = 0;
        for (int i = 0; i < kAllocations; ++i) {
            keep.Interleave(i);
            misaligned += Misaligned(route.allocate(keep), alignof(TypeParam)) ? 1 : 0;
        }
        EXPECT_EQ(misaligned, 0) << route.name << ": " << misaligned << " of " << kAllocations
                                 << " addresses not aligned to " << alignof(TypeParam) << " bytes";
    }
}

// The plug-ins' own heap: every block, of whatever size, is aligned for any
// record of ours.
TEST(PluginHeap, BlocksAreAlignedForEveryRecord) {
    static_assert(pluginkit::kHeapAlignment % alignof(tessolve::Block8x8) == 0);
    static_assert(pluginkit::kHeapAlignment % alignof(drovane::CoefficientBlock) == 0);
    static_assert(pluginkit::kHeapAlignment % alignof(CacheLineRecord) == 0);
    static_assert(pluginkit::kHeapAlignment % alignof(std::max_align_t) == 0);
    Allocations keep;
    std::vector<void*> blocks;
    int misaligned = 0;
    for (int i = 0; i < kAllocations; ++i) {
        keep.Interleave(i);
        // Sizes from a byte to the tables' 288 kB.
        void* block = pluginkit::HeapAllocate(i % 2 == 0 ? static_cast<size_t>(1 + 24 * i) : 72001 * 4);
        ASSERT_NE(block, nullptr) << i;
        misaligned += Misaligned(block, pluginkit::kHeapAlignment) ? 1 : 0;
        blocks.push_back(block);
    }
    for (void* block : blocks) pluginkit::HeapRelease(block);
    EXPECT_EQ(misaligned, 0) << misaligned << " of " << kAllocations << " blocks not aligned to "
                             << pluginkit::kHeapAlignment << " bytes";
}

}  // namespace
