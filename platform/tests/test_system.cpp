/*
 * Checks the version, locale, memory and time calls against settings kept under a temporary root.
 * A test that uses settings creates its TempRoot first, writes them with SetRootSetting and then
 * makes the system call, often several times under the same root, so a changed setting has to show
 * in the next call. The version override and the test clock are installed in the process instead,
 * so the tests that use them also undo them. Where no setting fixes the result, only relations and
 * time bounds are checked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "temp_root.h"
#include "win/error.h"
#include "win/root.h"
#include "win/system.h"
#include "win/testing/system.h"

namespace {

struct VersionCase {
    const char* setting;
    DWORD major, minor, build, platformId;
};

TEST(SystemVersion, RootSettingChoosesTheReportedVersion) {
    mfptest::TempRoot root;
    // In the 9x rows the high word of the build repeats major and minor: 0x040A07CE is 4, 10 and
    // build 1998. A third part in the setting gives the build itself, as in 6.1.7600. A lone "7"
    // has no minor part and falls back to 5.1.2600.
    const VersionCase cases[] = {
        {"", 5, 1, 2600, VER_PLATFORM_WIN32_NT},
        {"4.10", 4, 10, 0x040A07CE, VER_PLATFORM_WIN32_WINDOWS},  // 9x: version in the high word
        {"4.90", 4, 90, 0x045A0BB8, VER_PLATFORM_WIN32_WINDOWS},
        {"4.0", 4, 0, 1381, VER_PLATFORM_WIN32_NT},
        {"5.0", 5, 0, 2195, VER_PLATFORM_WIN32_NT},
        {"6.1.7600", 6, 1, 7600, VER_PLATFORM_WIN32_NT},
        {"5.x", 5, 1, 2600, VER_PLATFORM_WIN32_NT},  // unreadable: the default
        {"7", 5, 1, 2600, VER_PLATFORM_WIN32_NT},
    };
    for (const VersionCase& c : cases) {
        // Each round rewrites the setting under the same root, so this also fails if the first
        // version read is kept for later calls.
        ASSERT_TRUE(plat::SetRootSetting("version", c.setting));
        OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = sizeof info;
        ASSERT_TRUE(GetVersionExA(&info)) << c.setting;
        EXPECT_EQ(info.dwMajorVersion, c.major) << c.setting;
        EXPECT_EQ(info.dwMinorVersion, c.minor) << c.setting;
        EXPECT_EQ(info.dwBuildNumber, c.build) << c.setting;
        EXPECT_EQ(info.dwPlatformId, c.platformId) << c.setting;
    }
}

TEST(SystemVersion, InProcessOverrideWinsOverTheRootUntilCleared) {
    mfptest::TempRoot root;
    ASSERT_TRUE(plat::SetRootSetting("version", "5.0"));
    plat::test::SetVersion("4.90");
    EXPECT_EQ(plat::ReportedVersion().platformId, VER_PLATFORM_WIN32_WINDOWS);
    plat::test::SetVersion("");
    // Minor 0 shows that the root's 5.0 is back; the default version would give 1.
    EXPECT_EQ(plat::ReportedVersion().minor, 0u);
    EXPECT_EQ(plat::ReportedVersion().platformId, VER_PLATFORM_WIN32_NT);
}

TEST(SystemVersion, RecordSizeSelectsPlainOrExtendedForm) {
    mfptest::TempRoot root;
    // The plain size must not write past the plain record.
    std::vector<unsigned char> buffer(sizeof(OSVERSIONINFOEXA), 0xCC);
    // The buffer has room for the extended record, so a write past the plain one changes the 0xCC
    // bytes in the tail, where the loop below finds it, and stays within the allocation.
    auto* plain = reinterpret_cast<OSVERSIONINFOA*>(buffer.data());
    plain->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    ASSERT_TRUE(GetVersionExA(plain));
    EXPECT_EQ(plain->dwMajorVersion, 5u);
    EXPECT_EQ(plain->szCSDVersion[0], '\0');
    for (size_t i = sizeof(OSVERSIONINFOA); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xCC) << i;

    OSVERSIONINFOEXA ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    // The extended record begins with the fields of the plain one, so the call takes the same
    // pointer type and tells the two apart by the size set above.
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex)));
    EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
    EXPECT_EQ(ex.dwBuildNumber, 2600u);

    OSVERSIONINFOEXW exw{};
    exw.dwOSVersionInfoSize = sizeof exw;
    ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&exw)));
    EXPECT_EQ(exw.dwMinorVersion, 1u);
    OSVERSIONINFOW w{};
    w.dwOSVersionInfoSize = sizeof w;
    ASSERT_TRUE(GetVersionExW(&w));
    EXPECT_EQ(w.dwPlatformId, VER_PLATFORM_WIN32_NT);

    OSVERSIONINFOA wrong{};
    // One byte short matches neither form, so the call fails instead of filling in part of the
    // record.
    wrong.dwOSVersionInfoSize = sizeof wrong - 1;
    EXPECT_FALSE(GetVersionExA(&wrong));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    wrong.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);  // the wide size given to the narrow call
    EXPECT_FALSE(GetVersionExA(&wrong));
}

TEST(SystemLocale, CountryCodeFollowsSettingAndBufferRules) {
    mfptest::TempRoot root;
    char text[8] = "xxxxxxx";
    // A null buffer of size 0 asks for the length needed, and nothing is written.
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 4);  // "886" and its NUL
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, 4), 4);
    EXPECT_STREQ(text, "886");
    // Three characters would hold "886" but not its NUL, so the call returns 0 rather than a cut
    // text.
    EXPECT_EQ(GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, text, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    ASSERT_TRUE(plat::SetRootSetting("country", "1"));
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, sizeof text), 2);
    EXPECT_STREQ(text, "1");

    ASSERT_TRUE(plat::SetRootSetting("country", "none"));  // a country that cannot be read
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, nullptr, 0), 0);
    // Only a non-zero error is required here; the exact code is left open.
    EXPECT_NE(GetLastError(), 0u);

    // A refused information type and a refused locale are told apart by their error codes: invalid
    // flags for the first, invalid parameter for the second.
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, 0x1004, text, sizeof text), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_ICOUNTRY, text, sizeof text), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(SystemMemory, StatusFromSettingsClampsAbove4GiB) {
    mfptest::TempRoot root;
    MEMORYSTATUS real{};
    // With no memory settings the figures depend on the machine, so only their relations can be
    // checked.
    GlobalMemoryStatus(&real);
    EXPECT_EQ(real.dwLength, sizeof(MEMORYSTATUS));
    EXPECT_GT(real.dwTotalPhys, 0u);
    EXPECT_LE(real.dwAvailPhys, real.dwTotalPhys);
    EXPECT_LE(real.dwMemoryLoad, 100u);

    // Settings are text, so the byte counts are written as decimal numbers.
    ASSERT_TRUE(plat::SetRootSetting("memory.total", std::to_string(512u << 20)));
    ASSERT_TRUE(plat::SetRootSetting("memory.avail", std::to_string(128u << 20)));
    MEMORYSTATUS set{};
    GlobalMemoryStatus(&set);
    EXPECT_EQ(set.dwTotalPhys, 512u << 20);
    EXPECT_EQ(set.dwAvailPhys, 128u << 20);
    // The load is the share in use: (512 - 128) / 512 is 75 percent.
    EXPECT_EQ(set.dwMemoryLoad, 75u);

    ASSERT_TRUE(plat::SetRootSetting("memory.total", std::to_string(8ull << 30)));
    ASSERT_TRUE(plat::SetRootSetting("memory.avail", std::to_string(5ull << 30)));
    MEMORYSTATUS big{};
    GlobalMemoryStatus(&big);
    // The fields hold 32 bits, so larger amounts stop at the maximum. Plain truncation would turn
    // 8 GiB into 0 and 5 GiB into 1 GiB.
    EXPECT_EQ(big.dwTotalPhys, 0xFFFFFFFFu);
    EXPECT_EQ(big.dwAvailPhys, 0xFFFFFFFFu);
    EXPECT_EQ(big.dwTotalPageFile, 0xFFFFFFFFu);
}

TEST(SystemTime, TestClockRunsOnVirtualTimeUntilTheRealClockReturns) {
    // Starts 256 ticks below the 32-bit wrap, so the 3000 ms sleep below has to cross it.
    plat::test::UseTestClock(0xFFFFFF00u);
    EXPECT_TRUE(plat::test::TestClockInstalled());
    EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
    // Measures the time that really passes, which the virtual tick count cannot show. The bound of
    // 2 on whole seconds allows for crossing a second boundary.
    timespec before{}, after{};
    ::clock_gettime(CLOCK_MONOTONIC, &before);
    Sleep(3000);  // returns at once with the clock moved on
    ::clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_LT(after.tv_sec - before.tv_sec, 2);
    EXPECT_EQ(GetTickCount(), 0xFFFFFF00u + 3000u);  // wrapped past zero as the real tick does
    // The same value as a plain number: 256 ticks reach zero and the remaining 2744 follow.
    EXPECT_EQ(GetTickCount(), 2744u);
    plat::test::AdvanceTestClock(500);
    EXPECT_EQ(GetTickCount(), 3244u);
    Sleep(0);
    EXPECT_EQ(GetTickCount(), 3244u);
    // A pause moves the clock on whether or not it yields.
    for (auto sleep : {plat::test::TestSleep::NoYield, plat::test::TestSleep::Yield}) {
        // Installing the clock again restarts it at 100, so both modes must end at 100 + 7 + 3000
        // = 3107.
        plat::test::UseTestClock(100, sleep);
        Sleep(7);
        Sleep(3000);
        EXPECT_EQ(GetTickCount(), 3107u);
    }

    // Must be undone here, because the checks that follow, in this test and in later ones, wait
    // for real time to pass.
    plat::test::UseRealClock();
    EXPECT_FALSE(plat::test::TestClockInstalled());
    const DWORD real = GetTickCount();
    Sleep(20);
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - real), 20u);
}

TEST(SystemTime, TickCountAdvancesAcrossSleepAndLocalTimeIsNow) {
    DWORD before = GetTickCount();
    Sleep(20);
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - before), 20u);  // unsigned difference survives a wrap

    SYSTEMTIME now{};
    GetLocalTime(&now);
    std::tm parts{};
    // SYSTEMTIME holds the full year and counts months from 1, while tm counts years from 1900 and
    // months from 0.
    parts.tm_year = now.wYear - 1900;
    parts.tm_mon = now.wMonth - 1;
    parts.tm_mday = now.wDay;
    parts.tm_hour = now.wHour;
    parts.tm_min = now.wMinute;
    parts.tm_sec = now.wSecond;
    // Lets mktime work out whether daylight saving applies; a wrong fixed value could put the
    // result an hour off.
    parts.tm_isdst = -1;
    // The current time is read after GetLocalTime, and parts has lost its milliseconds, so a small
    // positive difference is normal.
    double apart = std::difftime(std::time(nullptr), std::mktime(&parts));
    EXPECT_GE(apart, -1.0);
    EXPECT_LE(apart, 2.0);
    std::tm check = parts;
    // mktime fills in tm_wday from the date, which gives a weekday to compare with that does not
    // come from GetLocalTime.
    std::mktime(&check);
    EXPECT_EQ(now.wDayOfWeek, check.tm_wday);
    EXPECT_LT(now.wMilliseconds, 1000);
}

}  // namespace

TEST(SystemTime, LocalTimeFollowsTheRootsClockFixedOrAdvancing) {
    mfptest::TempRoot root;
    ASSERT_TRUE(plat::SetRootSetting("clock.local", "2006-01-02 10:04:07"));
    SYSTEMTIME t{};
    GetLocalTime(&t);
    EXPECT_EQ(t.wYear, 2006);
    EXPECT_EQ(t.wMonth, 1);
    EXPECT_EQ(t.wDay, 2);
    EXPECT_EQ(t.wDayOfWeek, 1);  // a Monday
    EXPECT_EQ(t.wHour, 10);
    EXPECT_EQ(t.wMinute, 4);
    EXPECT_EQ(t.wSecond, 7);
    // Longer than a second, so a running clock could not still show 7.
    Sleep(1100);
    GetLocalTime(&t);
    EXPECT_EQ(t.wSecond, 7);  // fixed

    // The trailing plus makes the clock run on from the given time. 12:03:58 and 2.1 seconds give
    // 12:04:00, with about 0.9 seconds to spare before the second changes to 1.
    ASSERT_TRUE(plat::SetRootSetting("clock.local", "2005-11-01 12:03:58+"));
    GetLocalTime(&t);
    EXPECT_EQ(t.wSecond, 58);
    Sleep(2100);
    GetLocalTime(&t);
    EXPECT_EQ(t.wSecond, 0);  // runs on, into the next minute
    EXPECT_EQ(t.wMinute, 4);
}
