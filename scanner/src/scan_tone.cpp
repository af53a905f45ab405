// Tone tables: WRITE 0x81 with the channel less one as the qualifier.
#include "model_scanner.h"

namespace rt552c {
namespace {

constexpr BYTE kDataToneTable = 0x81;
constexpr DWORD kToneTable16Bytes = 512;

}  // namespace

bool ModelScanner::SetGammaTable(BYTE* table, BYTE channel, WORD count) {
    if (!table || !Link()) return false;
    // The cast keeps the wrapped difference to one byte: channel 0 gives 255, not 65535.
    const WORD qualifier = static_cast<BYTE>(channel - 1);
    SaveToneTableForBatch(table, channel, qualifier, count);
    return KeepLinkResult(Link()->WriteData(kDataToneTable, qualifier, count, table)) == 1;
}

bool ModelScanner::SetGamma16BitTable(BYTE* table, BYTE channel, WORD) {
    if (!table || !Link()) return false;
    // Channels 1 to 3 become 0 to 2; every other channel falls back to 1.
    WORD qualifier = channel >= 1 && channel <= 3 ? static_cast<WORD>(channel - 1) : WORD{1};
    // The caller's count is ignored here, so the table must hold at least 512 bytes.
    SaveToneTableForBatch(table, channel, qualifier, kToneTable16Bytes);
    return KeepLinkResult(Link()->WriteData(kDataToneTable, qualifier, kToneTable16Bytes, table)) == 1;
}

}  // namespace rt552c
