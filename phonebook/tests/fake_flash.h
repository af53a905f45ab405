// A flash device double for the phone-book tests: a flash area to read,
// the writes it got, and its verdict on an upload.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "transfer.h"

namespace phonebooktest {

using phonebook::FlashDevice;

struct FakeDevice : FlashDevice {
    bool connected = true;
    FLASH_INFO info{};
    std::vector<BYTE> flash;
    std::vector<std::vector<BYTE>> writes;
    BOOL verdict = 1;       // of the sum
    BOOL readResult = 1;    // of the flash read
    BOOL dataResult = 1;    // of the data write

    FakeDevice() {
        info.Features = 31;
        info.ReadSize = 0x8000;
        info.WriteSize = 0x8078;
    }
    bool Connected() override { return connected; }
    void ReadInfo(FLASH_INFO& out) override { out = info; }
    BOOL Read(BYTE* buffer, DWORD length, BYTE kind) override {
        EXPECT_EQ(kind, 1);
        std::memcpy(buffer, flash.data(), std::min<std::size_t>(length, flash.size()));
        return readResult;
    }
    BOOL Write(BYTE* buffer, DWORD length, BYTE kind) override {
        EXPECT_EQ(kind, 2);
        writes.emplace_back(buffer, buffer + length);
        return length == 4 ? verdict : dataResult;  // the sum is the 4-byte write
    }
};

// A device image with a few entries, in device codes of the test table
// (01 A, 02 B, 11 1, 12 2).
inline std::vector<BYTE> SampleImage() {
    std::vector<BYTE> im(0x8000, 0);
    for (std::size_t tag : {0x0u, 0x2000u, 0x4000u}) std::memcpy(im.data() + tag, "KBHP", 4);
    auto entry = [&](std::size_t at, const std::string& name, const std::string& number, BYTE flag) {
        std::memset(im.data() + at, ' ', 63);
        std::memcpy(im.data() + at, name.c_str(), name.size() + 1);
        std::memcpy(im.data() + at + 21, number.c_str(), number.size() + 1);
        im[at + 62] = flag;
    };
    for (int i = 0; i < 12; ++i) entry(4 + i * 63, "", "", 255);
    for (int i = 0; i < 100; ++i) entry(0x2004 + i * 63, "", "", 255);
    std::memset(im.data() + 0x4004, 255, 306);
    entry(4, "\x01\x02", "\x11\x12", 100);                 // *1: "AB", "12"
    entry(4 + 63, "\x01", "\x11", 0x75);                  // *2 holds a group (any flag 112-117)
    entry(0x2004 + 5 * 63, "\x01\x09\x02", "\x11", 5);    // #05: code 09 has no entry
    entry(0x2004 + 6 * 63, "\x01\x02\x01", "\x11", 255);  // #06 empty whatever its texts
    im[0x4004] = 5;
    im[0x4004 + 51] = 100;
    return im;
}

}  // namespace phonebooktest
