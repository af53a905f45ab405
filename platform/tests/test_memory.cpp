/*
 * Runs the global and heap memory calls on real blocks and checks sizes, locks, zero filling and
 * the error codes left by refusals. Some tests make chosen allocations fail through the hooks in
 * plat::test, and the shared fixture clears those settings after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "win/error.h"
#include "win/memory.h"
#include "win/testing/memory.h"

namespace {

bool AllZero(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
}

class Memory : public testing::Test {
protected:
    // Runs even when an ASSERT ends the test body early, so a failure still armed cannot refuse an
    // allocation in the next test.
    void TearDown() override { plat::test::ClearAllocationFailures(); }
};

TEST_F(Memory, GlobalFlagsGiveFixedOrMoveableBlocks) {
    struct Case {
        UINT flags;
        bool moveable, zeroed;
    };
    const Case cases[] = {{GMEM_FIXED, false, false}, {GPTR, false, true}, {GMEM_MOVEABLE, true, false}, {GHND, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        HGLOBAL h = GlobalAlloc(c.flags, 300);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GlobalSize(h), 300u);
        void* p = GlobalLock(h);
        ASSERT_NE(p, nullptr);
        // A fixed block's handle is its address, so locking gives the same value back; a moveable
        // block's handle is distinct from the pointer.
        EXPECT_EQ(p != h, c.moveable);
        if (c.zeroed) {
            EXPECT_TRUE(AllZero(p, 300));
        }
        std::memset(p, 0xAB, 300);  // the whole block is usable
        GlobalUnlock(h);
        EXPECT_EQ(GlobalFree(h), nullptr);
    }
    // A request for 0 bytes still gives a handle, which has to be freed like the others.
    HGLOBAL empty = GlobalAlloc(GPTR, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalSize(empty), 0u);
    EXPECT_EQ(GlobalFree(empty), nullptr);
}

TEST_F(Memory, MoveableBlocksCountTheirLocks) {
    HGLOBAL h = GlobalAlloc(GHND, 16);
    ASSERT_NE(GlobalLock(h), nullptr);
    ASSERT_NE(GlobalLock(h), nullptr);
    // Two locks are held. The first unlock leaves one and returns TRUE; the second leaves none and
    // returns FALSE with NO_ERROR; the third finds nothing to release and returns FALSE with
    // ERROR_NOT_LOCKED. Only the error code tells the last two apart.
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    GlobalFree(h);
}

TEST_F(Memory, UnknownBlocksAreRefusedNotFreed) {
    HGLOBAL g = GlobalAlloc(GPTR, 8);
    void* heap = HeapAlloc(GetProcessHeap(), 0, 8);
    int local = 0;
    // GlobalFree returns null on success and the handle itself on refusal.
    EXPECT_EQ(GlobalFree(heap), heap);  // heap memory does not go back as global memory
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, g));
    EXPECT_EQ(GlobalLock(&local), nullptr);
    EXPECT_EQ(GlobalSize(&local), 0u);
    // The refusal is the largest SIZE_T, not 0, because 0 is a valid block size.
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, &local), static_cast<SIZE_T>(-1));
    EXPECT_EQ(GlobalFree(g), nullptr);
    EXPECT_EQ(GlobalFree(g), g);  // freed twice
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, heap));
    EXPECT_FALSE(HeapFree(GetProcessHeap(), 0, heap));
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, nullptr));
    EXPECT_EQ(HeapAlloc(&local, 0, 8), nullptr);  // not a heap
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Memory, HeapReAllocKeepsContentAndZeroesGrowth) {
    HANDLE heap = GetProcessHeap();
    auto* p = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllZero(p, 64));
    std::memset(p, 7, 64);
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 4096), nullptr);  // cannot grow where it is
    EXPECT_EQ(HeapSize(heap, 0, p), 64u);
    EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 32), p);
    EXPECT_EQ(HeapSize(heap, 0, p), 32u);
    auto* q = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 100000));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, q), 100000u);
    // Only the 32 bytes left after the shrink count as content. Bytes 32 to 63 held 7 before it,
    // yet must come back as zero along with the rest of the growth.
    EXPECT_TRUE(std::all_of(q, q + 32, [](unsigned char c) { return c == 7; }));
    EXPECT_TRUE(AllZero(q + 32, 100000 - 32));
    EXPECT_TRUE(HeapFree(heap, 0, q));
    EXPECT_EQ(HeapReAlloc(heap, 0, q, 10), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Memory, InjectedFailuresHitTheChosenAllocations) {
    // The count runs across both families: the GlobalAlloc is number 1, the HeapAlloc is number 2
    // and fails, and number 3 succeeds again.
    plat::test::FailNthAllocation(2);
    HGLOBAL first = GlobalAlloc(GPTR, 8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, 8), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    HGLOBAL third = GlobalAlloc(GHND, 8);
    EXPECT_NE(third, nullptr);
    GlobalFree(first);
    GlobalFree(third);

    // The limit is inclusive: 1000 bytes pass and 1001 fail. A reallocation is judged by its new
    // size, here 2000.
    plat::test::FailAllocationsAbove(1000);
    void* small = HeapAlloc(GetProcessHeap(), 0, 1000);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(GlobalAlloc(GPTR, 1001), nullptr);
    EXPECT_EQ(HeapReAlloc(GetProcessHeap(), 0, small, 2000), nullptr);
    EXPECT_EQ(HeapSize(GetProcessHeap(), 0, small), 1000u);  // the old block is intact
    plat::test::ClearAllocationFailures();
    void* grown = HeapReAlloc(GetProcessHeap(), 0, small, 2000);
    EXPECT_NE(grown, nullptr);
    HeapFree(GetProcessHeap(), 0, grown);
}

TEST_F(Memory, NoBlockLargerThanA32BitProcessCouldHave) {
    EXPECT_EQ(GlobalAlloc(GPTR, 0x80000000u), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(-1)), nullptr);
}

}  // namespace
