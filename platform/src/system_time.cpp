// Tick count, sleeping and the local time.
#include <time.h>

#include <chrono>
#include <thread>

#include "win/system.h"

extern "C" {

// Uses the monotonic clock, so setting the system time does not move the count.
DWORD WINAPI GetTickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened to 64 bits before multiplying, so only the final cast wraps: 4294968 seconds is
    // 4294968000 ms and yields 704.
    auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);  // wraps as the Windows tick does
}

void WINAPI Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (milliseconds == INFINITE) {
        // INFINITE must not be taken as a number of milliseconds, which would end after about 49.7
        // days.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void WINAPI GetLocalTime(LPSYSTEMTIME time) {
    if (time == nullptr) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    // tm counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1.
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
