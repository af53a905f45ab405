// Test knobs of win/system.h: used only by tests, fuzz targets, benchmarks and
// the demonstration tools, never by the system's own code.
#pragma once

#include "win/system.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::test {
// Overrides the reported version in this process only ("4.10", "5.0.2195");
// an empty text removes the override.
void SetVersion(std::string_view version);

// A virtual clock for this process: from UseTestClock on, GetTickCount
// answers a counter that starts at `start` (it wraps as the real tick does),
// and Sleep adds its milliseconds to the counter and returns at once, so a
// unit test passes pauses and polls without waiting. AdvanceTestClock moves
// the counter on; UseRealClock goes back to real time. Local time is not
// affected. By default Sleep also yields, for a thread polling while
// another works; TestSleep::NoYield leaves that out, for a process whose
// pauses wait for no other thread (each yield is a system call).
enum class TestSleep { Yield, NoYield };
void UseTestClock(DWORD start = 0, TestSleep sleep = TestSleep::Yield);
void AdvanceTestClock(DWORD milliseconds);
void UseRealClock();
bool TestClockInstalled();

}  // namespace plat::test

PLAT_API_END
