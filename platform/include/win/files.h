// Files, folders and device handles: CreateFileA and the calls on the handle
// it returns, folder and name operations, file search, free disk space, and
// the 16/32-bit file functions (_lcreat, _hread, ...).
//
// Names are Windows paths in the system code page, found without regard to
// case (see path_resolve.h). A name beginning "\\.\" opens a device endpoint.
//
// Root settings read here, so that the full-disk paths of the system can be
// tested (every process of the root sees them):
//   disk.full   1: WriteFile on a disk file fails with ERROR_DISK_FULL and
//               writes nothing; GetDiskFreeSpaceA reports no free space;
//               the stored files (registry, INI files, printer tables) are
//               not written and keep their content. platform.conf, which
//               holds the knob, is still written.
//   disk.free   free bytes reported by GetDiskFreeSpaceA (default: the real
//               value; also wins over disk.full)
// Fault knobs of single files, for the files whose name (last component)
// begins with disk.fault.name (without regard to case; every disk file when
// it is unset):
//   disk.refuse.create   1: CreateFileA (and _lcreat) fails with
//                        ERROR_ACCESS_DENIED where it would create or empty
//                        a file
//   disk.full.at.write   N: the Nth WriteFile on each handle opened fails
//                        with ERROR_DISK_FULL and writes nothing
//   disk.read.error.at   N: the Nth ReadFile on each handle opened fails
//                        with ERROR_READ_FAULT and reads nothing
#pragma once

#include "win/handles.h"
#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

#ifndef PLATFORM_OVERLAPPED_DEFINED
#define PLATFORM_OVERLAPPED_DEFINED
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;
#endif

#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif

#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;
static_assert(sizeof(WIN32_FIND_DATAA) == 320);

// The 16/32-bit file functions work on the same handles as CreateFileA.
using HFILE = int;
#define HFILE_ERROR (-1)
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002

extern "C" {
// Share modes are accepted and not enforced; the template is ignored. Sets
// ERROR_ALREADY_EXISTS when CREATE_ALWAYS or OPEN_ALWAYS found the file, and
// fails with ERROR_FILE_EXISTS for CREATE_NEW, ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND for a missing file or folder, ERROR_ACCESS_DENIED for a
// folder or for writing a read-only file.
HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// Synchronous only: an OVERLAPPED record is ignored. Reading at the end of a
// file succeeds with 0 bytes.
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
// With distanceHigh null the distance is a signed 32-bit value. Returns the
// low 32 bits of the new position (INVALID_SET_FILE_POINTER with the last
// error set on failure; NO_ERROR on success).
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL WINAPI FlushFileBuffers(HANDLE file);
BOOL WINAPI DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                            LPDWORD returned, LPOVERLAPPED overlapped);

BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
BOOL WINAPI RemoveDirectoryA(LPCSTR path);  // only an empty folder
BOOL WINAPI DeleteFileA(LPCSTR name);       // not a folder, not a read-only file
// Renames a file or folder; fails with ERROR_ALREADY_EXISTS when the new name
// exists. A file also moves between drives (copied, then the original is
// removed; a failed copy leaves the original alone).
BOOL WINAPI MoveFileA(LPCSTR existingName, LPCSTR newName);
// MoveFileA with flags. MOVEFILE_REPLACE_EXISTING replaces an existing file
// in one step (a reader sees the old file or the new one, never neither);
// a folder, or a read-only file, in the way fails with ERROR_ACCESS_DENIED.
// MOVEFILE_COPY_ALLOWED lets a file move to another drive (without it such a
// move fails with ERROR_NOT_SAME_DEVICE); MOVEFILE_WRITE_THROUGH returns
// only once the new name is on the disk. Other flags fail with
// ERROR_INVALID_PARAMETER.
BOOL WINAPI MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags);
DWORD WINAPI GetFileAttributesA(LPCSTR name);
// Any existing folder of a drive may be named; null means the current one.
// Clusters are 8 sectors of 512 bytes; counts above 32 bits are cut.
BOOL WINAPI GetDiskFreeSpaceA(LPCSTR rootPath, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                              LPDWORD freeClusters, LPDWORD totalClusters);

// Patterns with '*' and '?' in the last component, matched without regard to
// case ("*.*" matches every name). Names come in order, "." and ".." first in
// a folder that is not a drive's root.
HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL WINAPI FindClose(HANDLE find);

HFILE WINAPI _lcreat(LPCSTR name, int attributes);  // created or emptied, read and write
HFILE WINAPI _lopen(LPCSTR name, int mode);         // an existing file, OF_READ / OF_WRITE / OF_READWRITE
HFILE WINAPI _lclose(HFILE file);
UINT WINAPI _lread(HFILE file, LPVOID buffer, UINT count);
UINT WINAPI _lwrite(HFILE file, LPCSTR buffer, UINT count);
LONG WINAPI _hread(HFILE file, LPVOID buffer, LONG count);
LONG WINAPI _hwrite(HFILE file, LPCSTR buffer, LONG count);
LONG WINAPI _llseek(HFILE file, LONG offset, int origin);
}

PLAT_API_END
