/*
 * Sends reads and 16-bit-word READ/WRITE commands over the USB link, with image data split into
 * chunks. ReadData and ReadDataAt build a command block and hand it to ExecuteRead, which runs the
 * whole exchange through RunExchange; WriteDataAt does the same through ExecuteWrite.
 * BuilderResult then turns the exchange's 0 into the 1 that builder callers expect.
 */
#include "command_link.h"

#include <algorithm>

namespace rt552c {
int CommandLink::ExecuteRead(const BYTE* command, DWORD commandLength, BYTE* buffer, DWORD count, void*) {
    CommandBlock block = ToBlock(command, commandLength);
    bool imageRead = block[0] == kOpRead && block[2] == kDataImage;
    return RunExchange(block.data(), kCommandBlockSize, [&] {
        DWORD done = 0;
        while (done < count) {
            DWORD due = count - done;
            // For 150000 image bytes the requests are 61440, 61440 and 27120; other data is asked
            // for in one piece, and again for the rest after a partial read.
            DWORD ask = imageRead ? std::min(kImageChunkSize, due) : due;
            DWORD got = 0;
            if (!ReadSome(buffer + done, ask, &got)) return DataPhase{kErrIo, false};
            if (got == 0) return DataPhase{kErrShortRead, true};
            // Capping at due keeps done from passing count, so count - done cannot wrap.
            done += std::min(got, due);
        }
        return DataPhase{0, true};
    });
}

int CommandLink::ReadData(BYTE dataType, DWORD* length, BYTE qualifier, BYTE* buffer, void* passOn) {
    if (dataType != kDataImage) return UsbScanLink::ReadData(dataType, length, qualifier, buffer, passOn);
    CommandBlock block = BuildImageRead(qualifier, *length);
    return BuilderResult(ExecuteRead(block.data(), kCommandBlockSize, buffer, *length, passOn));
}

int CommandLink::ReadDataAt(BYTE dataType, DWORD* length, BYTE* buffer, WORD word) {
    CommandBlock block = BuildReadAt(dataType, word, *length);
    return BuilderResult(ExecuteRead(block.data(), kCommandBlockSize, buffer, *length, nullptr));
}

int CommandLink::WriteDataAt(BYTE dataType, BYTE qualifier, WORD word, DWORD length, const BYTE* data) {
    CommandBlock block = BuildWriteAt(dataType, qualifier, word, length);
    return BuilderResult(ExecuteWrite(block.data(), kCommandBlockSize, data, length));
}

}  // namespace rt552c
