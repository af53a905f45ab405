/*
 * Checks that ThunkConnect32 succeeds on attach only while the partner file is present in the
 * system directory of the temporary root. One THUNK_DATA32 goes through the whole test, and its
 * connected field follows the last successful attach or detach. The order of steps matters: the
 * missing partner is tested before the file is created.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "temp_root.h"
#include "win/error.h"
#include "win/module.h"
#include "win/root.h"
#include "win/thunk.h"

namespace {

// Fixes the arguments that do not vary, so a case differs only in its reason and partner.
BOOL Connect(THUNK_DATA32& data, DWORD reason, LPCSTR partner = "PARTNER16.DLL") {
    return ThunkConnect32(&data, "thk_ThunkData16", partner, "PARTNER32.DLL", nullptr, reason);
}

TEST(ThunkConnect32, ConnectsOnlyWhenThePartnerIsInTheSystemDirectory) {
    mfptest::TempRoot root;
    plat::Root();
    THUNK_DATA32 data = {};
    SetLastError(0);
    EXPECT_FALSE(Connect(data, DLL_PROCESS_ATTACH));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(Connect(data, DLL_THREAD_ATTACH));
    EXPECT_EQ(data.connected, 0u);
    // Disconnecting never fails.
    EXPECT_TRUE(Connect(data, DLL_PROCESS_DETACH));

    // The name differs in case from the one asked for, so the lookup must ignore case. The
    // temporary stream closes at the end of the statement, before the next call looks.
    std::ofstream(root.c() / "windows" / "system32" / "Partner16.dll") << "x";
    EXPECT_TRUE(Connect(data, DLL_PROCESS_ATTACH));
    EXPECT_EQ(data.connected, 1u);
    EXPECT_TRUE(Connect(data, DLL_THREAD_ATTACH));
    EXPECT_TRUE(Connect(data, DLL_PROCESS_DETACH));
    EXPECT_EQ(data.connected, 0u);

    // Only a bare name in the system directory counts.
    EXPECT_FALSE(Connect(data, DLL_PROCESS_ATTACH, "C:\\WINDOWS\\system32\\PARTNER16.DLL"));
    EXPECT_FALSE(Connect(data, DLL_PROCESS_ATTACH, ""));
    // A directory of the right name must not pass for the partner file.
    std::filesystem::create_directory(root.c() / "windows" / "system32" / "FOLDER16.DLL");
    EXPECT_FALSE(Connect(data, DLL_PROCESS_ATTACH, "FOLDER16.DLL"));

    SetLastError(0);
    EXPECT_FALSE(ThunkConnect32(nullptr, "thk_ThunkData16", "PARTNER16.DLL", "PARTNER32.DLL", nullptr,
                                DLL_PROCESS_ATTACH));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(Connect(data, DLL_PROCESS_ATTACH, nullptr));
}

}  // namespace
