// The records the device service exports fill: FLASH_INFO (ReadFlashRAMInfo)
// and LCD_INFO (ReadLcdInformation). Packed: their byte layouts are what
// callers read.
#pragma once

#include "win/types.h"

#pragma pack(push, 1)

struct FLASH_INFO {
    BYTE Kind;          // as the device sends it
    BYTE Features;      // the device's feature bits with 0x04 set; 31: a phone book is present
    DWORD ReadSize;     // the flash area a download reads
    DWORD WriteSize;    // the flash area an upload writes
    DWORD RawPrnuSize;  // pixels per line x 3 x bytes per sample
    DWORD DebugSize;    // size of the firmware debug text
    DWORD Further[4];   // host order, not used by the library
    BYTE Tail[6];       // as the device sends them
};

struct LCD_INFO {
    BYTE Byte0;
    BYTE Byte1;
    WORD Value;
    WORD ValueAgain;
    BYTE MaxEntries;    // the most application entries the display shows
    BYTE EntrySize;     // bytes per entry
};

#pragma pack(pop)

static_assert(sizeof(FLASH_INFO) == 40 && sizeof(LCD_INFO) == 8);
