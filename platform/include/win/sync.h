// Synchronisation: named mutexes shared by every process of the root, events,
// critical sections, interlocked operations, waiting on kernel objects, and
// named data sections shared by processes.
//
// Object lifetime follows Windows: a named mutex or shared section exists
// while at least one process holds it open (a handle or a mapping) and is
// gone once the last one closes it or ends, crashed or not. Nothing of it
// survives for the next process that creates the name afresh. They are kept
// as files under Root()/run/sync (mutexes) and Root()/run/shm (sections).
//
// Names:
// - Mutex and section names are case-sensitive. A leading "Global\" or
//   "Local\" is dropped (all processes of a root share one namespace).
//   Any other byte is allowed. A null or empty name makes an unnamed mutex
//   or event (sections need a name).
//   A name fails with ERROR_FILENAME_EXCED_RANGE when its file form is over
//   255 bytes (letters, digits, '_' and '-' count one, other bytes three),
//   and with ERROR_INVALID_NAME when only the prefix is given.
// - Named events are shared by the threads of one process: a second
//   CreateEventA with the same name in the same process opens the same
//   event. They are not visible to other processes.
// - Mutexes, events and sections have separate namespaces.
//
// Security attributes and descriptors are accepted and ignored: every object
// of a root is open to every process of the root (as with a null access list).
#pragma once

#include <cstddef>

#include "win/error.h"
#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define MUTEX_MODIFY_STATE 0x00000001u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define EVENT_MODIFY_STATE 0x00000002u
#define EVENT_ALL_ACCESS 0x001F0003u

#define SECURITY_DESCRIPTOR_REVISION 1u
#define SECURITY_DESCRIPTOR_MIN_LENGTH 40u

struct ACL;
using PACL = ACL*;

// Filled by InitializeSecurityDescriptor; only the revision and the access
// list are recorded.
struct SECURITY_DESCRIPTOR {
    BYTE Revision;
    BYTE Reserved;
    WORD Control;
    PVOID Owner;
    PVOID Group;
    PACL Sacl;
    PACL Dacl;
};
using PSECURITY_DESCRIPTOR = PVOID;

// A recursive lock of one process. The fields are private to the platform;
// InitializeCriticalSection may be called again on an unheld section.
struct CRITICAL_SECTION {
    DWORD OwningThread;    // thread id of the owner, 0 when free
    LONG RecursionCount;   // times the owner has entered
    alignas(8) BYTE Lock[56];
};
using PCRITICAL_SECTION = CRITICAL_SECTION*;
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

extern "C" {

// Waits for a mutex, event or thread handle. timeoutMs may be 0 (a test) or
// INFINITE. Returns WAIT_OBJECT_0, WAIT_ABANDONED (a mutex whose owner thread
// or process ended without releasing it; the caller now owns it),
// WAIT_TIMEOUT, or WAIT_FAILED with the last error set (ERROR_INVALID_HANDLE
// for a handle that cannot be waited on).
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD timeoutMs);

// Creates the mutex, or opens it when the name exists (one atomic step; the
// last error is then ERROR_ALREADY_EXISTS and initialOwner is ignored,
// otherwise 0). A null name makes a mutex of this process only. The owning
// thread may wait on it again and must release it as often.
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
// Opens an existing named mutex; null with ERROR_FILE_NOT_FOUND when no
// process holds the name open. The access mask is accepted and ignored.
HANDLE WINAPI OpenMutexA(DWORD desiredAccess, BOOL inheritHandle, LPCSTR name);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
BOOL WINAPI ReleaseMutex(HANDLE mutex);

// Manual-reset events stay signalled until ResetEvent; auto-reset events
// release one waiter and turn non-signalled. A named event that already
// exists in this process is opened (ERROR_ALREADY_EXISTS; the other
// arguments are ignored).
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL WINAPI SetEvent(HANDLE event);
BOOL WINAPI ResetEvent(HANDLE event);
// Releases only the threads waiting at this moment (all of them for a
// manual-reset event, one for an auto-reset event) and leaves the event
// non-signalled. A thread that starts waiting afterwards is not released.
BOOL WINAPI PulseEvent(HANDLE event);

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);

// Atomic on memory shared by threads and by processes (shared sections).
// Increment and Decrement return the new value; the others the old one.
LONG WINAPI InterlockedIncrement(LONG volatile* target);
LONG WINAPI InterlockedDecrement(LONG volatile* target);
LONG WINAPI InterlockedExchange(LONG volatile* target, LONG value);
LONG WINAPI InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
LONG WINAPI InterlockedExchangeAdd(LONG volatile* target, LONG value);

// FALSE with ERROR_INVALID_PARAMETER for a null descriptor or another revision.
BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl,
                                      BOOL daclDefaulted);

}  // extern "C"

namespace plat {

// A named data section shared by every process of the root that maps it, in
// place of a library's shared data segment. The first process to map the
// name gets zeroed memory (created = true); later ones see the same bytes
// while any process keeps it mapped. Once the last mapping is gone (unmapped
// or its process ended), the next map starts from zeroes again.
// Every call makes a mapping of its own, to be given back once with
// UnmapSharedSection. A size other than the existing section's fails with
// ERROR_INVALID_DATA; size 0 fails with ERROR_INVALID_PARAMETER.
// Returns null with the last error set on failure.
void* MapSharedSection(const char* name, std::size_t size, bool* created = nullptr);
// False with ERROR_INVALID_PARAMETER for an address MapSharedSection did not return.
bool UnmapSharedSection(void* address);

}  // namespace plat

PLAT_API_END
