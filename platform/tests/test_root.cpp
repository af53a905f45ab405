/*
 * Checks that settings, path lookup and code page follow the current root, and that the handle
 * table turns away handles it doesn't hold. The root tests build a mfptest::TempRoot, which is
 * what plat::Root() returns while it is the innermost one alive, and change it through
 * plat::SetRootSetting. The handle test needs no root.
 */
#include <gtest/gtest.h>

#include "core/kernel_object.h"
#include "files/path_resolve.h"
#include "temp_root.h"
#include "win/codepage.h"
#include "win/handles.h"
#include "win/root.h"

namespace {

TEST(Root, FreshRootHasStandardFoldersAndSettingsRoundTrip) {
    mfptest::TempRoot root;
    EXPECT_EQ(plat::Root(), root.path());
    for (const char* sub : {"c/windows/system32", "c/windows/temp", "c/temp", "dev", "run"})
        EXPECT_TRUE(std::filesystem::is_directory(root.path() / sub)) << sub;

    EXPECT_EQ(plat::RootSetting("codepage", "950"), "950");
    ASSERT_TRUE(plat::SetRootSetting("codepage", "1252"));
    ASSERT_TRUE(plat::SetRootSetting("version", "6.1"));
    EXPECT_EQ(plat::RootSettingInt("codepage", 0), 1252);
    EXPECT_EQ(plat::RootSetting("version"), "6.1");
    // An empty value counts as no value: the caller's default 950 comes back instead of the stored
    // 1252, and the version entry stays.
    ASSERT_TRUE(plat::SetRootSetting("codepage", ""));
    EXPECT_EQ(plat::RootSetting("codepage", "950"), "950");
    EXPECT_EQ(plat::RootSetting("version"), "6.1");
}

// The root, the drive C: it holds and its code page are looked up again at
// each change of PLATFORM_ROOT, also back to a root used before.
TEST(Root, PathsAndCodePageFollowEachChangeOfTheRoot) {
    mfptest::TempRoot first;
    ASSERT_TRUE(plat::SetRootSetting("codepage", "1252"));
    auto expectRoot = [](const mfptest::TempRoot& root, UINT codePage, const char* what) {
        EXPECT_EQ(plat::Root(), root.path()) << what;
        EXPECT_EQ(plat::ResolveWindowsPath("C:\\TEMP"), root.c() / "temp") << what;
        EXPECT_EQ(plat::SystemCodePage(), codePage) << what;
    };
    expectRoot(first, 1252, "first");
    {
        mfptest::TempRoot second;
        expectRoot(second, 950, "second");
        ASSERT_TRUE(plat::SetRootSetting("codepage", "936"));
        // The root is the same and 950 was already read from it, so a code page looked up once per
        // root would fail here.
        expectRoot(second, 936, "second, its code page set");
    }
    // The 1252 comes from the first root's own settings; the 936 stayed with the second.
    expectRoot(first, 1252, "back to the first");
    {
        mfptest::TempRoot third;
        expectRoot(third, 950, "third");
    }
    expectRoot(first, 1252, "back to the first again");
}

TEST(Handles, CloseHandleRefusesUnknownAndDoubleClose) {
    struct Dummy : plat::KernelObject {};
    HANDLE h = plat::InsertHandle(std::make_shared<Dummy>());
    ASSERT_NE(h, nullptr);
    EXPECT_NE(plat::LookupHandleAs<Dummy>(h), nullptr);
    EXPECT_TRUE(CloseHandle(h));
    // The first close took the entry out, so the same value is now an unknown handle.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

}  // namespace
