// The driver's printer escapes and its fixed answers to the engine's dither
// and glyph questions.
#pragma once

#include "win/gdi.h"

namespace render {

inline constexpr ULONG kEscQuerySupport = 8;
inline constexpr ULONG kEscSetCopyCount = 17;
inline constexpr ULONG kEscPassthrough = 19;
inline constexpr ULONG kEscOverlayContext = 6001;
inline constexpr DWORD kMaxCopies = 99;

ULONG WINAPI DrvEscape(SURFOBJ* surface, ULONG escape, ULONG inSize, PVOID input, ULONG outSize, PVOID output);
// Always asks the engine to halftone (DCR_HALFTONE).
ULONG WINAPI DrvDitherColor(DHPDEV record, ULONG mode, ULONG rgb, ULONG* dither);
// Always glyph bitmaps.
LONG_PTR WINAPI DrvGetGlyphMode(DHPDEV record, PVOID font);

}  // namespace render
