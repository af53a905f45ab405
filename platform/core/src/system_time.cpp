// Tick count, sleeping and the local time.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "win/root.h"
#include "win/system.h"
#include "win/testing/system.h"

namespace {

// The clock of the root setting "clock.local", as seconds since the epoch
// read as local time; false when the setting is absent or malformed.
bool SetClock(time_t& seconds, bool& advancing) {
    const std::string text = plat::RootSetting("clock.local");
    if (text.empty()) return false;
    tm fixed{};
    char plus = 0;
    const int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &fixed.tm_year, &fixed.tm_mon, &fixed.tm_mday,
                              &fixed.tm_hour, &fixed.tm_min, &fixed.tm_sec, &plus);
    if (n < 6) return false;
    fixed.tm_year -= 1900;
    fixed.tm_mon -= 1;
    fixed.tm_isdst = -1;
    seconds = ::mktime(&fixed);
    advancing = n == 7 && plus == '+';
    return seconds != time_t(-1);
}

// The virtual clock of plat::test::UseTestClock: while installed, the tick
// count is this number and Sleep moves it on instead of waiting (and, unless
// told otherwise, lets the other threads run).
std::atomic<bool> testClock{false};
std::atomic<bool> testClockYields{true};
std::atomic<DWORD> testTicks{0};

}  // namespace

namespace plat::test {

void UseTestClock(DWORD start, TestSleep sleep) {
    testTicks.store(start);
    testClockYields.store(sleep == TestSleep::Yield);
    testClock.store(true);
}

void AdvanceTestClock(DWORD milliseconds) { testTicks.fetch_add(milliseconds); }

void UseRealClock() { testClock.store(false); }

bool TestClockInstalled() { return testClock.load(); }

}  // namespace plat::test

extern "C" {

DWORD WINAPI GetTickCount() {
    if (testClock.load()) return testTicks.load();
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);  // wraps as the Windows tick does
}

void WINAPI Sleep(DWORD milliseconds) {
    if (testClock.load() && milliseconds != INFINITE) {
        testTicks.fetch_add(milliseconds);
        if (testClockYields.load()) std::this_thread::yield();
        return;
    }
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void WINAPI GetLocalTime(LPSYSTEMTIME time) {
    if (time == nullptr) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    time_t set = 0;
    bool advancing = false;
    if (SetClock(set, advancing)) {
        if (advancing) {
            // Runs from the set time since the first call in this process.
            static std::mutex lock;
            static timespec first{};
            static std::string firstSetting;
            std::lock_guard guard(lock);
            const std::string setting = plat::RootSetting("clock.local");
            if (setting != firstSetting) {
                firstSetting = setting;
                first = now;
            }
            const long long elapsedNs = (now.tv_sec - first.tv_sec) * 1000000000LL + (now.tv_nsec - first.tv_nsec);
            now.tv_sec = set + time_t(elapsedNs / 1000000000LL);
            now.tv_nsec = long(elapsedNs % 1000000000LL);
        } else {
            now.tv_sec = set;
            now.tv_nsec = 0;
        }
    }
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec == 60 ? 59 : local.tm_sec);  // no leap seconds on Windows
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

}
