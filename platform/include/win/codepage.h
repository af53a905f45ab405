// Code pages: narrow strings are in the system code page (a setting of the
// root, default 950); wide strings are UTF-16.
#pragma once

#include <string>
#include <string_view>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u
#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_ERR_INVALID_CHARS 0x00000080u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif
#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

extern "C" {
// The system code page (CP_OEMCP means the same page here).
UINT WINAPI GetACP();
UINT WINAPI GetOEMCP();
// Windows rules: a length of -1 means NUL-terminated (the NUL is converted and
// counted); a destination size of 0 returns the size needed; a destination
// that is too small fails with ERROR_INSUFFICIENT_BUFFER. Invalid input is
// replaced ('?' for a code page, U+FFFD for UTF-8) unless MB_ERR_INVALID_CHARS
// / WC_ERR_INVALID_CHARS asks for ERROR_NO_UNICODE_TRANSLATION instead.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcChars, LPSTR dst, int dstBytes,
                               LPCSTR defaultChar, LPBOOL usedDefault);
// True when the byte starts a two-byte character of the system code page.
BOOL WINAPI IsDBCSLeadByte(BYTE testChar);
}

namespace plat {

// The system code page of the root ("codepage" setting, default 950). A
// setting that names no code page this machine can convert falls back to 950.
UINT SystemCodePage();
// Conversions at the layer's edges: system code page <-> UTF-8 (file names, Qt texts).
// Bytes that are not valid in the source become U+FFFD (towards Unicode) or
// '?' (towards the code page).
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
std::u16string AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::u16string_view wide);
std::string WideToUtf8(std::u16string_view wide);
std::u16string Utf8ToWide(std::string_view utf8);
// The longest prefix of text, at most maxBytes bytes long, that does not cut a
// character of the system code page in two.
size_t FitAnsiBytes(std::string_view text, size_t maxBytes);
// True when the byte starts a two-byte character in the system code page.
bool IsLeadByte(unsigned char byte);
// The same for a given code page (for loops that look the system page up once).
bool IsLeadByteOf(UINT codePage, unsigned char byte);
// Position of the first single-byte character c at or after `from`, skipping
// double-byte characters whose second byte happens to equal c; npos if none.
size_t FindAnsiChar(std::string_view text, char c, size_t from = 0);
size_t FindAnsiChar(std::string_view text, char c, size_t from, UINT codePage);
// The text before the first single-byte character c (all of it when there is
// none), found as FindAnsiChar finds it: "Name|3" gives "Name", and a Big5
// name whose last character ends in the byte '|' stays whole.
std::string_view AnsiTextBefore(std::string_view text, char c);
// Length in bytes (1 or 2; up to 4 for UTF-8) of the character of the system
// code page that starts at text[pos]; never runs past the end of text.
size_t AnsiCharLength(std::string_view text, size_t pos);
// Number of characters of the code page in text (a character cut off at the
// end counts as one).
size_t AnsiCharCount(std::string_view text, UINT codePage);

// Names compared without regard to case, as Windows compares file, registry
// and profile names. In the system code page only single-byte ASCII letters
// fold (the second byte of a double-byte character is never a letter of its
// own); in Unicode the simple upper case of ASCII, Latin-1, Latin
// Extended-A, Greek, Cyrillic and the full-width Latin letters.
char32_t FoldCase(char32_t c);
bool EqualNoCaseAnsi(std::string_view a, std::string_view b);
bool EqualNoCaseUtf8(std::string_view a, std::string_view b);
// The upper-case form of an ANSI name (for use as a lookup key).
std::string FoldAnsiCase(std::string_view text);
std::string FoldAnsiCase(std::string_view text, UINT codePage);
// The folded code points of a UTF-8 name: two names are equal for
// EqualNoCaseUtf8 exactly when these are (for use as a lookup key).
std::u32string FoldUtf8Case(std::string_view text);

}  // namespace plat

PLAT_API_END
