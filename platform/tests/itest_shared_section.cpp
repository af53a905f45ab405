// Named shared sections between real processes.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "child_process.h"
#include "sync_child_pipe.h"
#include "temp_root.h"
#include "win/sync.h"

namespace {

using mfptest::ForkedChild;
using synctest::Channel;

constexpr const char* kName = "RT552C.Shared";
constexpr std::size_t kSize = 28;

// Four LONG-sized parts with no padding: 4 + 16 + 4 + 4 = 28 bytes, which the assertion ties to
// kSize. A changed field therefore needs a changed kSize.
struct Section {  // the layout a library keeps in its shared section
    LONG instances;
    char devicePath[16];
    LONG scanning;
    LONG unused;
};
static_assert(sizeof(Section) == kSize);

// Leaves the child's function with a code that the parent reads through Wait. A gtest expectation
// failing inside a forked child would be recorded in the child's copy of the test state, where the
// parent can't see it.
#define CHILD_CHECK(cond, code) \
    do {                        \
        if (!(cond)) return (code); \
    } while (0)

bool AllZero(const void* p, std::size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i)
        if (b[i] != 0) return false;
    return true;
}

TEST(SharedSection, ZeroedAtFirstMapSharedWhileMappedFreshAfterAllAreGone) {
    mfptest::TempRoot root;
    bool created = false;
    auto* s = static_cast<Section*>(plat::MapSharedSection(kName, kSize, &created));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(created);
    EXPECT_TRUE(AllZero(s, kSize));
    InterlockedIncrement(&s->instances);
    std::strcpy(s->devicePath, "\\\\.\\usbscan0");

    // The child starts with created set to true, so reading false proves that the call wrote it.
    // It maps the section by name instead of using the pointer it inherited.
    ForkedChild child([] {
        bool created = true;
        auto* c = static_cast<Section*>(plat::MapSharedSection(kName, kSize, &created));
        CHILD_CHECK(c != nullptr && !created, 10);
        CHILD_CHECK(InterlockedIncrement(&c->instances) == 2, 11);
        CHILD_CHECK(std::strcmp(c->devicePath, "\\\\.\\usbscan0") == 0, 12);
        InterlockedExchange(&c->scanning, 1);
        CHILD_CHECK(plat::UnmapSharedSection(c), 13);
        return 0;
    });
    // Waiting first means the child's writes are done before the parent reads them: 1 from the
    // parent plus 1 from the child gives 2.
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(s->instances, 2);
    EXPECT_EQ(s->scanning, 1);

    // A second mapping in the same process sees the same bytes.
    auto* again = static_cast<Section*>(plat::MapSharedSection(kName, kSize, &created));
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(created);
    EXPECT_EQ(again->scanning, 1);
    // Each successful map needs its own unmap. The section lives until the second of these two
    // calls, and the map after them must get a new, zeroed one instead of the old path and counts.
    EXPECT_TRUE(plat::UnmapSharedSection(again));
    EXPECT_TRUE(plat::UnmapSharedSection(s));

    s = static_cast<Section*>(plat::MapSharedSection(kName, kSize, &created));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(created);
    EXPECT_TRUE(AllZero(s, kSize));
    EXPECT_TRUE(plat::UnmapSharedSection(s));
}

TEST(SharedSection, MapperKilledWhileMappingLeavesNothingBehind) {
    mfptest::TempRoot root;
    Channel fromChild;
    ForkedChild child([&] {
        auto* c = static_cast<Section*>(plat::MapSharedSection(kName, kSize));
        CHILD_CHECK(c != nullptr, 10);
        InterlockedIncrement(&c->instances);
        InterlockedExchange(&c->scanning, 1);
        // Sent after both writes, so the kill finds a child that has the section mapped with bytes
        // that aren't zero.
        fromChild.Send('m');
        // The child has no way out of its own, so no unmap call and no exit code of its own can do
        // the cleaning up.
        for (;;) ::pause();
    });
    ASSERT_EQ(fromChild.Receive(), 'm');
    child.Kill();

    bool created = false;
    auto* s = static_cast<Section*>(plat::MapSharedSection(kName, kSize, &created));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(created);
    EXPECT_TRUE(AllZero(s, kSize));
    EXPECT_TRUE(plat::UnmapSharedSection(s));
}

// A mapping that came through fork counts as a user of the section, although the child never
// called MapSharedSection. The two channels hold the child at a known point while the parent
// unmaps and a third process looks.
TEST(SharedSection, ForkedChildKeepsTheSectionItInherited) {
    mfptest::TempRoot root;
    auto* s = static_cast<Section*>(plat::MapSharedSection(kName, kSize));
    ASSERT_NE(s, nullptr);
    // A marker that tells the old section from a new one, which would read 0.
    s->instances = 7;
    Channel fromChild, toChild;
    ForkedChild child([&] {
        fromChild.Send('f');
        CHILD_CHECK(toChild.Receive() == 'q', 10);
        return 0;
    });
    ASSERT_EQ(fromChild.Receive(), 'f');
    EXPECT_TRUE(plat::UnmapSharedSection(s));  // the child still maps it

    // Forked after the parent's unmap, so it inherits no mapping and has to find the section by
    // name. Finding 7 there shows that the first child alone kept it alive.
    ForkedChild look([] {
        bool created = true;
        auto* c = static_cast<Section*>(plat::MapSharedSection(kName, kSize, &created));
        return c != nullptr && !created && c->instances == 7 ? 0 : 10;
    });
    EXPECT_EQ(look.Wait(), 0);

    // The look process has ended by now, so letting the first child go removes the last user, and
    // the next map must create the section again.
    toChild.Send('q');
    EXPECT_EQ(child.Wait(), 0);
    bool created = false;
    s = static_cast<Section*>(plat::MapSharedSection(kName, kSize, &created));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(created);
    EXPECT_EQ(s->instances, 0);
    EXPECT_TRUE(plat::UnmapSharedSection(s));
}

// Three channels work as gates: children wait at start, report on mapped and stay at finish. The
// parent counts while all eight still hold the section.
TEST(SharedSection, ProcessesStartingAtOnceCreateItOnce) {
    mfptest::TempRoot root;
    constexpr int kProcesses = 8;
    // An ordinary variable would be copied at each fork and every child would count in its own
    // copy. Shared anonymous memory, mapped before the first fork, gives them one counter.
    void* tallyMemory = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                               MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(tallyMemory, MAP_FAILED);
    auto* creators = new (tallyMemory) std::atomic<int>(0);
    Channel start, mapped, finish;
    std::vector<std::unique_ptr<ForkedChild>> children;
    for (int i = 0; i < kProcesses; ++i) {
        children.push_back(std::make_unique<ForkedChild>([&] {
            CHILD_CHECK(start.Receive() == 'g', 10);
            bool created = false;
            auto* c = static_cast<Section*>(plat::MapSharedSection(kName, kSize, &created));
            CHILD_CHECK(c != nullptr, 11);
            if (created) ++*creators;
            InterlockedIncrement(&c->instances);
            mapped.Send('m');
            // If a child left early, it could be the last user for a moment; the next one would
            // then create the section a second time, and the tally would read 2 and instances
            // fewer than 8.
            CHILD_CHECK(finish.Receive() == 'f', 12);  // keep it mapped until all have counted
            return 0;
        }));
    }
    // One byte for each child, sent after all have been forked, so that they reach
    // MapSharedSection close together.
    start.Send('g', kProcesses);
    for (int i = 0; i < kProcesses; ++i) ASSERT_EQ(mapped.Receive(), 'm');
    // The parent's own mapping adds nothing to instances, so the expected count is the number of
    // children.
    auto* s = static_cast<Section*>(plat::MapSharedSection(kName, kSize));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->instances, kProcesses);
    EXPECT_EQ(creators->load(), 1);
    finish.Send('f', kProcesses);
    for (auto& c : children) EXPECT_EQ(c->Wait(), 0);
    EXPECT_TRUE(plat::UnmapSharedSection(s));
    ::munmap(tallyMemory, sizeof(std::atomic<int>));
}

// The first section stays mapped through the refusals, so the request for 64 bytes meets an
// existing one of 28. An address that didn't come from MapSharedSection is refused as well.
TEST(SharedSection, RefusedRequests) {
    mfptest::TempRoot root;
    void* s = plat::MapSharedSection(kName, kSize);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(plat::MapSharedSection(kName, 64), nullptr);  // another size than the existing one
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(plat::MapSharedSection(kName, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(plat::MapSharedSection(nullptr, kSize), nullptr);
    int local = 0;
    EXPECT_FALSE(plat::UnmapSharedSection(&local));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(plat::UnmapSharedSection(s));
    EXPECT_FALSE(plat::UnmapSharedSection(s));  // given back once only

    // Names are case-sensitive: another name, another section.
    bool created = false;
    void* other = plat::MapSharedSection("rt552c.shared", kSize, &created);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(created);
    EXPECT_TRUE(plat::UnmapSharedSection(other));
}

}  // namespace
