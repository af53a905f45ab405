// Code pages: narrow strings are in the system code page (a setting of the
// root, default 950); wide strings are UTF-16.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_UTF8 65001u
#define MB_ERR_INVALID_CHARS 0x00000008u

extern "C" {
UINT WINAPI GetACP();
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcChars, LPSTR dst, int dstBytes,
                               LPCSTR defaultChar, LPBOOL usedDefault);
}

namespace plat {

// The system code page of the root ("codepage" setting, default 950).
UINT SystemCodePage();
// Conversions at the layer's edges: system code page <-> UTF-8 (file names, Qt texts).
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
std::u16string AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::u16string_view wide);
// The longest prefix of text, at most maxBytes bytes long, that does not cut a
// character of the system code page in two.
size_t FitAnsiBytes(std::string_view text, size_t maxBytes);
// True when the byte starts a two-byte character in the system code page.
bool IsLeadByte(unsigned char byte);

}  // namespace plat
