// Shading and PRNU: the raw-data control block, the shading control and
// move, the format block, the raw PRNU data and its analysis into the
// raw-data information record and Prnu.dat.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "buffers.h"
#include "byte_order.h"
#include "family_scanner.h"
#include "service_codes.h"
#include "service_settings.h"
#include "win/file_replace.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/paths.h"

namespace rt552c {
namespace {

// A ready-made block of the kind ShadingCalibration builds, already in the device's byte order, so
// GetRawDataInfo does not depend on a stored control block.
inline constexpr BYTE kPrnuControl[16] = {0x02, 0x58, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00,
                                          0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
inline constexpr DWORD kPrnuHeaderSize = 44;

// Host byte order, for the caller's record and Prnu.dat; words for the device go through
// PutBigWord. The copy also allows unaligned addresses.
void PutWord(BYTE* p, WORD value) { std::memcpy(p, &value, 2); }
void PutDword(BYTE* p, DWORD value) { std::memcpy(p, &value, 4); }

// For 5000 pixels, 1 byte per sample and 12 lines, the header says 8 bits, 4 line groups and 15000
// bytes per group, and the data size is 60000. Bytes from 24 on stay zero.
std::vector<BYTE> PrnuHeader(WORD pixels, BYTE bytesPerSample, BYTE lines, DWORD dataSize) {
    std::vector<BYTE> header(kPrnuHeaderSize, 0);
    std::memcpy(header.data(), "ILAC", 4);
    PutWord(&header[4], 3);
    PutWord(&header[6], bytesPerSample == 2 ? 12 : 8);
    PutWord(&header[8], static_cast<WORD>(lines / 3));
    PutWord(&header[10], pixels);
    PutWord(&header[12], static_cast<WORD>(pixels * bytesPerSample * 3));
    PutWord(&header[14], pixels);
    PutDword(&header[16], dataSize);
    PutDword(&header[20], 1);
    return header;
}

// Prnu.dat in the SAVEPATH folder, else in the Windows directory, replaced
// whole. A file that cannot be written is skipped (the old one kept).
void WritePrnuFile(const std::vector<BYTE>& header, const BYTE* data, DWORD size) {
    std::string folder = SavePath();
    if (folder.empty()) {
        char windows[260] = {};
        GetWindowsDirectoryA(windows, sizeof(windows));
        folder = windows;
    }
    // Either source may end in a backslash, as the Windows directory does when it is a drive root.
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    std::string name = folder + "\\Prnu.dat";
    const std::span<const BYTE> pieces[] = {{header.data(), header.size()}, {data, size}};
    plat::ReplaceFileWhole(name.c_str(), pieces);
}

}  // namespace

// Nothing is sent here. ShadingCalibration later takes bytes 0 to 11 and 16 from the stored copy,
// and ReadFlashRAMData looks at byte 16, so this call must come before them. The block must hold
// 33 bytes.
bool FamilyScanner::SendRawDataControl(BYTE* block) {
    std::memcpy(service_.rawDataControl.data(), block, kRawDataControlSize);
    return true;
}

bool FamilyScanner::ShadingCalibration(BYTE value) {
    const auto& control = service_.rawDataControl;
    BYTE block[16] = {};
    std::memcpy(block, control.data(), 8);
    block[8] = control[16];
    block[9] = value;
    // The stored block has its first word in host order, while the device wants it big-endian:
    // bytes 58 02 become 02 58.
    WORD first = 0;
    std::memcpy(&first, block, 2);
    PutBigWord(block, first);
    if (!WriteType(kDataShadingControl, 0, block, sizeof(block))) return false;
    DWORD position = 0;
    std::memcpy(&position, control.data() + 8, 4);
    // The move is relative to the position of the previous call: 100 after 400 gives -300.
    LONG delta = static_cast<LONG>(position - service_.lastShadingPosition);
    service_.lastShadingPosition = position;
    // Negating as unsigned avoids the signed overflow that the most negative LONG would cause.
    DWORD magnitude = delta < 0 ? 0u - static_cast<DWORD>(delta) : static_cast<DWORD>(delta);
    BYTE move[10] = {};
    // The distance is sent as a sign bit and a 23-bit magnitude, not as two's complement: +300
    // goes out as 00 01 2C and -300 as 80 01 2C.
    move[4] = static_cast<BYTE>((delta < 0 ? 0x80 : 0) | ((magnitude >> 16) & 0x7F));
    move[5] = static_cast<BYTE>(magnitude >> 8);
    move[6] = static_cast<BYTE>(magnitude);
    return WriteType(kDataShadingMove, 0, move, sizeof(move));
}

bool FamilyScanner::ReadCaliFormat(BYTE* buffer) { return ReadType(kDataFormat, 0, buffer, kFormatBlockSize); }

bool FamilyScanner::ReadPRNURaw(BYTE* buffer, DWORD* length) {
    // The length comes from the caller, so a bad one is an argument error; GetRawDataInfo gets its
    // size from the device and reports a device error instead. *length is not updated.
    if (!TransferSizeOk(*length)) return Fail(kErrBadArgument);
    return ReadType(kDataPrnuRaw, 0, buffer, *length);
}

bool FamilyScanner::GetRawDataInfo(BYTE* record) {
    if (!WriteType(kDataShadingControl, 0, kPrnuControl, sizeof(kPrnuControl))) return false;
    // The record starts with 1 and gets 3 only at the very end, so a failure in between leaves the
    // 1 there.
    PutDword(record, 1);
    for (int c = 0; c < 3; ++c) {
        PutWord(record + 4 + 2 * c, 0);
        // Averages below reach at most 255 * 4 = 1020, so the first pixel examined replaces this
        // start value.
        PutWord(record + 10 + 2 * c, 1023);
    }
    BYTE format[kFormatBlockSize] = {};
    BYTE status[8] = {};
    if (!ReadType(kDataFormat, 0, format, sizeof(format)) || !ReadType(kDataFirmware, 0, status, sizeof(status)))
        return false;
    DWORD pixels = GetBigWord(format);
    DWORD bytesPerSample = format[2];
    DWORD lines = format[3];
    DWORD first = GetBigWord(status + 1);
    // The sizes come from the device: the data must fit one transfer, and
    // there must be a whole line group to average over.
    DWORD dataSize = pixels * bytesPerSample * lines;
    if (lines < 3 || pixels == 0 || bytesPerSample == 0 || !TransferSizeOk(dataSize))
        return Fail(kErrDeviceError, kExtDeviceError);
    std::vector<WORD> sums(3 * pixels, 0);
    BufferPtr data(AllocBuffer(dataSize));
    if (!data) return Fail(kErrNoBuffer, kExtNoMemory);
    if (!ReadType(kDataPrnuRaw, 0, data.get(), dataSize)) return false;
    WritePrnuFile(PrnuHeader(static_cast<WORD>(pixels), static_cast<BYTE>(bytesPerSample), static_cast<BYTE>(lines),
                             dataSize),
                  data.get(), dataSize);
    // One group is three lines. Lines left over, such as the last two of 11, are not averaged.
    // Since lines came from one byte, there are at most 85 groups, and 85 * 255 = 21675 fits the
    // WORD sums.
    DWORD groups = lines / 3;
    for (DWORD g = 0; g < groups; ++g)
        for (DWORD j = 0; j < 3 * pixels; ++j) sums[j] = static_cast<WORD>(sums[j] + data[g * 3 * pixels + j]);
    // The division comes first and drops the fraction: a sum of 500 over 3 groups gives 166, then
    // 664.
    for (WORD& sum : sums) sum = static_cast<WORD>(sum / groups * 4);
    if (bytesPerSample == 1) {
        // Pixels before the start position from the status block do not count towards the
        // extremes. If that position is not below the pixel count, the start values stay in the
        // record.
        for (DWORD p = first; p < pixels; ++p)
            for (int c = 0; c < 3; ++c) {
                WORD average = sums[3 * p + static_cast<DWORD>(c)];
                WORD largest = 0, smallest = 0;
                // The running extremes are kept in the record itself. The strict comparisons below
                // mean that among equal averages the first pixel's position is kept.
                std::memcpy(&largest, record + 4 + 2 * c, 2);
                std::memcpy(&smallest, record + 10 + 2 * c, 2);
                if (average > largest) {
                    PutWord(record + 4 + 2 * c, average);
                    PutWord(record + 22 + 2 * c, static_cast<WORD>(p));
                }
                if (average < smallest) {
                    PutWord(record + 10 + 2 * c, average);
                    PutWord(record + 28 + 2 * c, static_cast<WORD>(p));
                }
            }
    }
    PutDword(record, 3);
    return true;
}

bool FamilyScanner::SetSpeedMode(BYTE mode) {
    // Only the flag changes here, with no exchange with the device; a mode other than 1 clears it.
    service_.speedMode = mode == 1;
    return true;
}

}  // namespace rt552c
