// Loadable libraries: LoadLibraryA, GetProcAddress, FreeLibrary and
// GetModuleHandleA over the dynamic loader, and the attach/detach entry of a
// library.
//
// Names: a Windows library name such as "RT552C.DLL" or "c:\x\rt552c.dll"
// stands for the file "libRT552C.so", found without regard to case. A name
// with a folder is looked for in that folder only; a bare name is first
// matched against the libraries already loaded, then looked for in the
// program's folder, the current directory, the system directory and the
// Windows directory, in that order. A Linux path ("/usr/lib/x.so") or a
// "Z:\...\libx.so" name is taken as it is. GetModuleFileNameA is in paths.h.
//
// A module handle is the dynamic loader's handle of the library (the one
// dlopen returns), so a library loaded with a plain dlopen is the same module.
#pragma once

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

#define DLL_PROCESS_DETACH 0u
#define DLL_PROCESS_ATTACH 1u
#define DLL_THREAD_ATTACH 2u
#define DLL_THREAD_DETACH 3u

#ifndef ERROR_BAD_EXE_FORMAT
#define ERROR_BAD_EXE_FORMAT 193L
#endif

// An exported function of any type: cast it to its real type to call it. It has
// the generic function type, so that such casts are not warned about.
using FARPROC = void(WINAPI*)();
using DllEntryFunction = BOOL(WINAPI*)(HINSTANCE instance, DWORD reason, LPVOID reserved);

extern "C" {
// Fails with ERROR_MOD_NOT_FOUND when no file answers the name (or a library
// it needs is missing), ERROR_BAD_EXE_FORMAT when the file is no library, and
// ERROR_DLL_INIT_FAILED when the library's attach entry answered FALSE (the
// library is then unloaded again). Each successful call takes one reference.
HMODULE WINAPI LoadLibraryA(LPCSTR name);
// Drops one reference; the last one runs the detach entry and unloads.
BOOL WINAPI FreeLibrary(HMODULE module);
// Only symbols the module itself defines (not those of the libraries it uses);
// ordinals are not supported. Null with ERROR_PROC_NOT_FOUND otherwise.
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
// A loaded module by name, without taking a reference; null is the program.
HMODULE WINAPI GetModuleHandleA(LPCSTR name);
// Thread attach and detach notifications are never sent, so there is
// nothing to turn off: TRUE.
BOOL WINAPI DisableThreadLibraryCalls(HMODULE module);
}

namespace plat {

// True when the library behind a dlopen handle ran its attach entry and that
// answered FALSE. LoadLibraryA refuses such a library; a caller that loads it
// with a plain dlopen asks here (and should dlclose it).
bool ModuleAttachFailed(void* module);

namespace detail {
// Called by PLATFORM_DLL_ENTRY; `anchor` is any address inside the library.
void RunDllAttach(const void* anchor, DllEntryFunction entry);
void RunDllDetach(const void* anchor, DllEntryFunction entry);
}  // namespace detail

}  // namespace plat

// Declares the attach/detach entry of a library, once, in one of its files:
//
//     BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
//     PLATFORM_DLL_ENTRY(DllMain)
//
// The entry runs with DLL_PROCESS_ATTACH (reserved null) when the library is
// loaded, by LoadLibraryA or by a plain dlopen, and with DLL_PROCESS_DETACH
// when it is unloaded: reserved is null for the last FreeLibrary/dlclose and
// non-null when the process is ending. A FALSE answer to the attach fails
// LoadLibraryA with ERROR_DLL_INIT_FAILED; the detach entry then runs too,
// before the library is unloaded. Thread notifications are not sent.
// The attach runs among the library's load-time constructors in the order of
// its file, so it must not rely on global objects of the library's other
// files (function-local statics are fine). The detach at process end runs
// after the static objects of the program have been destroyed.
#define PLATFORM_DLL_ENTRY(entry)                                                                      \
    namespace {                                                                                        \
    char platformDllAnchor_;                                                                           \
    __attribute__((constructor)) void PlatformDllAttach_() {                                           \
        ::plat::detail::RunDllAttach(&platformDllAnchor_, (entry));                                    \
    }                                                                                                  \
    __attribute__((destructor)) void PlatformDllDetach_() {                                            \
        ::plat::detail::RunDllDetach(&platformDllAnchor_, (entry));                                    \
    }                                                                                                  \
    }

PLAT_API_END
