// Threads and process identity.
//
// A thread handle is signalled when the thread ends (wait on it with
// WaitForSingleObject). Closing the handle does not stop the thread: it runs
// on, detached, to its end.
#pragma once

#include "win/sync.h"
#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

#define STILL_ACTIVE 259u

using PTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID parameter);
using LPTHREAD_START_ROUTINE = PTHREAD_START_ROUTINE;

extern "C" {

// Starts routine(parameter) on a new thread. stackSize 0 takes the default;
// creationFlags must be 0 (otherwise null with ERROR_INVALID_PARAMETER).
// threadId, when not null, receives the new thread's id.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                           LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// STILL_ACTIVE while the thread runs, then the routine's result.
BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Ids unique among the running threads and processes of the machine.
DWORD WINAPI GetCurrentThreadId();
DWORD WINAPI GetCurrentProcessId();

}  // extern "C"

PLAT_API_END
