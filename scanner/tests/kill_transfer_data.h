// What the kill tests' hosts send to the device: an NVM record and a
// firmware image for each of two names, the same in the host process and in
// the test that checks what the device kept.
#pragma once

#include <cstring>
#include <vector>

#include "win/types.h"

namespace rt552ctest {

// An InitializeNVM record (version 41) whose 24 identity bytes are `name`
// and whose byte 44 is 0x5A.
inline std::vector<BYTE> NvmKillRecord(char name) {
    std::vector<BYTE> record(72, 0);
    record[0] = 41;
    std::memset(record.data() + 4, name, 24);
    record[44] = 0x5A;
    return record;
}

// A firmware image of 0x50000 bytes (the link sends it in pieces) that names
// the product and a version above the device's, its bytes made from `name`.
inline std::vector<BYTE> FirmwareKillImage(char name) {
    std::vector<BYTE> image(0x50000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<BYTE>(name + i % 7);
    std::memcpy(image.data() + 40, "rt552", 5);
    std::memcpy(image.data() + 56, "9.99", 4);
    return image;
}

}  // namespace rt552ctest
