// GetOpenFileNameW over the file-dialog service (forms/dialogs.h): the
// request goes to the installed service, the chosen path comes back into the
// caller's buffers.
#pragma once

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_LONGNAMES 0x00200000u

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;  // pairs of description and patterns, each zero-ended, then a zero
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;  // in: the proposed name; out: the full path
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;  // out: the file's name without its folder
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    LPCWSTR lpTemplateName;
};

extern "C" {
// TRUE with the path (and title) filled when the user chose a file; FALSE
// when the dialog was cancelled, the path does not fit nMaxFile (with the
// terminating zero), or OFN_FILEMUSTEXIST names a file that is not there.
BOOL WINAPI GetOpenFileNameW(OPENFILENAMEW* request);
}

PLAT_API_END
