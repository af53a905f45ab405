/*
 * Builds the 10-byte command blocks. The READ and WRITE builders name the leading bytes, let
 * aggregate initialization zero the rest, and then store the length from byte 6 on.
 */
#include "command_block.h"

#include <algorithm>

#include "byte_order.h"

namespace rt552c {

CommandBlock ToBlock(const BYTE* command, DWORD length) {
    CommandBlock block{};
    // A null command yields an all-zero block, and a shorter one keeps zeros behind it.
    if (command) std::copy_n(command, std::min(length, kCommandBlockSize), block.begin());
    return block;
}

CommandBlock BuildRead(BYTE dataType, BYTE qualifier, DWORD length) {
    CommandBlock block{kOpRead, 0, dataType, qualifier, 0x0A, 0x0D};
    PutBig24(&block[6], length);
    return block;
}

CommandBlock BuildImageRead(BYTE qualifier, DWORD length) {
    CommandBlock block{kOpRead, 0, kDataImage, qualifier, 0x0A, 0x0D};
    // The length fills bytes 6-9 here, so no closing zero byte remains.
    PutBigDword(&block[6], length);
    return block;
}

CommandBlock BuildReadAt(BYTE dataType, WORD word, DWORD length) {
    // Low byte first: 0x1234 is stored as 34 12, where BuildWriteAt stores 12 34.
    CommandBlock block{kOpRead, 0, dataType, 0, LOBYTE(word), HIBYTE(word)};
    PutBig24(&block[6], length);
    return block;
}

CommandBlock BuildWrite(BYTE dataType, WORD qualifier, DWORD length) {
    CommandBlock block{kOpWrite, 0, dataType, 0};
    PutBigWord(&block[4], qualifier);
    PutBig24(&block[6], length);
    return block;
}

CommandBlock BuildWriteAt(BYTE dataType, BYTE qualifier, WORD word, DWORD length) {
    CommandBlock block{kOpWrite, 0, dataType, qualifier};
    PutBigWord(&block[4], word);
    PutBig24(&block[6], length);
    return block;
}

}  // namespace rt552c
