#include <gtest/gtest.h>

#include "kernel_object.h"
#include "temp_root.h"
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
    ASSERT_TRUE(plat::SetRootSetting("codepage", ""));
    EXPECT_EQ(plat::RootSetting("codepage", "950"), "950");
    EXPECT_EQ(plat::RootSetting("version"), "6.1");
}

TEST(Handles, CloseHandleRefusesUnknownAndDoubleClose) {
    struct Dummy : plat::KernelObject {};
    HANDLE h = plat::InsertHandle(std::make_shared<Dummy>());
    ASSERT_NE(h, nullptr);
    EXPECT_NE(plat::LookupHandleAs<Dummy>(h), nullptr);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

}  // namespace
