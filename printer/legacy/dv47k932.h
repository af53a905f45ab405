// DV47K932, the older-system support library: the 32-bit half of the flat
// thunk through which the device's 16-bit printer driver reaches the JBIG
// encoder, the band rotation and two system queries.
//
// The exports carry the plain names: the 16-bit side knows them decorated
// (_MonoCompress@28, _Rotation90_32@28, _GlobalMemSize_32@0,
// _IsMetricCountry_32@0), but an ELF linker reads a '@' in a symbol name as a
// symbol version, so the decorated form cannot be a symbol of this library.
//
// Loading: the library's entry connects the thunk with ThunkConnect32
// (win/thunk.h); without the 16-bit partner DV47K916.DLL in the system
// directory that fails and the library refuses to load.
#pragma once

#include "win/thunk.h"
#include "win/types.h"

#define DV47K932_API extern "C" __attribute__((visibility("default")))

// The thunk's 32-bit data block.
DV47K932_API THUNK_DATA32 thk_ThunkData32;

// Compresses a block of 1-bit raster lines with the printer's JBIG encoder:
// (source, output, source length, output size, bytes per line, continue)
// with the three-line template and the fixed AT offset 8, as the rendering
// library does; a7 is not used. The encoder's result.
DV47K932_API LONG WINAPI MonoCompress(const BYTE* a1, BYTE* a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7);

// Turns a 1-bit band by 90 degrees, as the rendering library's RotateBand
// does with the same arguments (common/band_rotation.h). The result is the
// time the turn took in milliseconds (the unit of the driver's clock()), times
// 100.
DV47K932_API LONG WINAPI Rotation90_32(const BYTE* source, BYTE* target, LONG sourceStride, LONG targetStride,
                                       LONG lines, LONG byteColumns, LONG direction);

// The machine's total physical memory in bytes (dwTotalPhys of GlobalMemoryStatus).
DV47K932_API DWORD WINAPI GlobalMemSize_32();

// 1 when the user's country measures in metric units (A4 paper), 0 for the
// country codes 1, 2, 50-59 and 500-599 and when no country can be read.
DV47K932_API LONG WINAPI IsMetricCountry_32();
