// Firmware status and download, the firmware debug text and the PRNU
// analysis against the simulated device, with the files they read and write.
#include <cstring>
#include <numeric>
#include <string>

#include "scanner_identity.h"
#include "service_harness.h"
#include "service_state.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/memory.h"
#include "win/testing/memory.h"
#include "win/paths.h"
#include "win/profile.h"
#include "win/root.h"

namespace {

using namespace rt552ctest;
using mfpsim::scanner::FirmwareState;
using mfpsim::scanner::InfoBlock;
using mfpsim::scanner::PrnuState;
using mfpsim::scanner::ScannerIdentity;

// An image that names the product (less its last character) with a version
// text 16 bytes after the name.
Bytes FirmwareImage(const char* version, std::size_t size = 256) {
    Bytes image(size, 0x11);
    // The search text must sit exactly 16 bytes before the version, 40 and 56 here. The four
    // version characters are copied without a terminator.
    std::memcpy(image.data() + 40, "rt552", 5);
    std::memcpy(image.data() + 56, version, 4);
    return image;
}

using FirmwareServices = ServiceTest;

TEST_F(FirmwareServices, StatusHasItsFirstThreeBytesReversed) {
    WithState([](mfpsim::DeviceState& s) { s.Part<FirmwareState>().status = {1, 2, 3, 4, 5, 6, 7, 8}; });
    BYTE status[8] = {};
    ASSERT_EQ(api.DetectFirmwareStatus(status), 1);
    // Reversal swaps the first and third bytes, 01 02 03 becoming 03 02 01, while the five after
    // them keep their places.
    EXPECT_EQ(Hex(Bytes(status, status + 8)), "03 02 01 04 05 06 07 08");
    EXPECT_EQ(Exchanges(device).at(0).block, ReadBlock(0x90, 0, 8));
}

TEST_F(FirmwareServices, NewerImageGoesOutWithItsByteSumAndTestUnitReadyAfter) {
    Bytes image = FirmwareImage("1.23");
    // The driver builds the file name from the product name in the INQUIRY data, which is why the
    // image must lie in the system folder under this name.
    PutFile(SystemFile("RT552C.bin"), image);
    ASSERT_EQ(api.DownLoadFirmware(0), 1);
    auto seen = Exchanges(device);
    // The order is status read, INQUIRY, image write, then TEST UNIT READY. The status comes first
    // because it can end the download before any file is opened.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].block, ReadBlock(0x90, 0, 8));
    EXPECT_EQ(seen[1].block[0], 0x12);
    EXPECT_EQ(seen[2].block, WriteBlock(0x90, 0, 260));
    // The sum adds up the image bytes as a 32-bit number and is sent high byte first. For this
    // image it is 4781, or 0x12AD, so the last four bytes are 00 00 12 AD.
    std::uint32_t sum = std::accumulate(image.begin(), image.end(), std::uint32_t{0});
    EXPECT_EQ(Hex(Bytes(seen[2].out.end() - 4, seen[2].out.end())),
              Hex(Bytes{BYTE(sum >> 24), BYTE(sum >> 16), BYTE(sum >> 8), BYTE(sum)}));
    EXPECT_EQ(seen[3].block[0], 0x00);
    WithState([&](mfpsim::DeviceState& s) {
        EXPECT_EQ(s.Part<FirmwareState>().downloads, 1u);
        EXPECT_EQ(s.Part<FirmwareState>().lastImage, image);
    });
}

// The work buffer holds the image and its sum, also for the largest image
// taken: no allocation beyond that is needed.
TEST_F(FirmwareServices, TheWorkBufferIsTheImageAndItsSum) {
    // The second size is the upper limit: 0x80000 bytes are taken, and one byte more is refused in
    // a later test.
    for (std::size_t size : {std::size_t{256}, std::size_t{0x80000}}) {
        SCOPED_TRACE(size);
        const Bytes image = FirmwareImage("1.23", size);
        PutFile(SystemFile("RT552C.bin"), image);
        // Allocations above image plus four bytes now fail, 260 for the small image, so a
        // successful download proves that no larger block was requested.
        plat::test::FailAllocationsAbove(size + 4);
        // EXPECT keeps the test running after a failure, so the allocation limit is still lifted
        // on the next line and does not spill into later code.
        EXPECT_EQ(api.DownLoadFirmware(0), 1);
        plat::test::ClearAllocationFailures();
        WithState([&](mfpsim::DeviceState& s) { EXPECT_EQ(s.Part<FirmwareState>().lastImage, image); });
    }
}

TEST_F(FirmwareServices, ImageNotNewerThanTheDeviceIsNotSentUnlessTheCheckIsOff) {
    // The device reports 1.00; "1.00" and a text without the point read as
    // no newer.
    for (const char* version : {"1.00", "0.99", "123 "}) {
        SCOPED_TRACE(version);
        PutFile(SystemFile("RT552C.bin"), FirmwareImage(version));
        device->ClearLog();
        // Skipping an image that is not newer counts as success, so the return value does not tell
        // whether firmware was sent.
        EXPECT_EQ(api.DownLoadFirmware(0), 1);
        auto seen = Exchanges(device);
        // The write is missing from the usual four exchanges: status, INQUIRY and TEST UNIT READY
        // remain.
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[2].block[0], 0x00);
    }
    // The image from the last loop pass, with the version text lacking a point, is still in the
    // folder. With the check off it goes out, which gives the fourth exchange.
    ASSERT_TRUE(WriteProfileStringA("CALI_INFO", "CheckFirmVersion", "0"));
    device->ClearLog();
    ASSERT_EQ(api.DownLoadFirmware(0), 1);
    EXPECT_EQ(Exchanges(device).size(), 4u);
}

TEST_F(FirmwareServices, RefusedDownloadsFailWithTheirCodes) {
    // Status byte 0 of 0: the device takes no firmware.
    WithState([](mfpsim::DeviceState& s) { s.Part<FirmwareState>().status[0] = 0; });
    EXPECT_EQ(api.DownLoadFirmware(0), 0);
    EXPECT_EQ(driver.Status(), 167);
    // The refusal comes straight after the status read, before the INQUIRY that would supply the
    // file name.
    EXPECT_EQ(Exchanges(device).size(), 1u);

    // No image file: 166, and TEST UNIT READY still goes out.
    WithState([](mfpsim::DeviceState& s) { s.Part<FirmwareState>().status[0] = 1; });
    device->ClearLog();
    EXPECT_EQ(api.DownLoadFirmware(0), 0);
    EXPECT_EQ(driver.Status(), 166);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].block[0], 0x00);

    // An image larger than the work buffer is refused.
    PutFile(SystemFile("RT552C.bin"), FirmwareImage("9.99", 0x80001));
    device->ClearLog();
    // Version 9.99 is newer than the device's 1.00, so the size of 0x80001 bytes is what stops
    // this image.
    EXPECT_EQ(api.DownLoadFirmware(0), 0);
    EXPECT_EQ(driver.StatusEx(), 2006u);
    // Unlike the missing file, this failure ends after the INQUIRY, without a TEST UNIT READY.
    EXPECT_EQ(Exchanges(device).size(), 2u);
}

TEST_F(FirmwareServices, ProductNameThatWouldLeaveTheSystemFolderIsNotUsedAsAFileName) {
    // A file the name would reach if it were used as given.
    char windows[260] = {};
    GetWindowsDirectoryA(windows, sizeof(windows));
    // The high version matters: if this file were opened, it would count as newer and be sent, and
    // the download counter would show it.
    PutFile(std::string(windows) + "\\evil.bin", FirmwareImage("9.99"));
    for (const char* name : {"..\\evil        ", "../evil         ", "c:evil          ", "..              "}) {
        SCOPED_TRACE(name);
        // The product name is the 16-byte field at offset 16 of the INQUIRY data. It is padded
        // with blanks and has no terminator, so exactly 16 bytes are copied.
        WithState([&](mfpsim::DeviceState& s) { std::memcpy(s.Part<ScannerIdentity>().inquiry.data() + 16, name, 16); });
        device->ClearLog();
        EXPECT_EQ(api.DownLoadFirmware(0), 0);
        // A refused name gives the same code as a missing image file, so callers cannot tell the
        // two apart by it.
        EXPECT_EQ(driver.Status(), 166);
        WithState([](mfpsim::DeviceState& s) { EXPECT_EQ(s.Part<FirmwareState>().downloads, 0u); });
    }
}

class DebugTextServices : public ServiceTest {
protected:
    std::string DebugFile() {
        char temp[260] = {};
        GetTempPathA(sizeof(temp), temp);
        std::string folder = temp;
        // GetTempPathA returns the folder with a trailing backslash, which is removed so that the
        // joined path does not hold two.
        if (folder.back() == '\\') folder.pop_back();
        return folder + "\\tembra\\firmDebug.txt";
    }
};

TEST_F(DebugTextServices, DebugTextIsSavedWhenTheDeviceHasSome) {
    WithState([](mfpsim::DeviceState& s) { s.Part<FirmwareState>().debugText = "line one\r\nline two\r\n"; });
    ASSERT_EQ(api.SaveFirmDebug(), 1);
    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 2u);
    // The information block is read first because it tells whether there is debug text and how
    // long it is.
    EXPECT_EQ(seen[0].block, ReadBlock(0x6A, 0, 40));
    // The length asked for is that of the text: two lines of 8 characters, each with a two-byte
    // line end, make 20.
    EXPECT_EQ(seen[1].block, ReadBlock(0x6B, 8, 20));
    auto text = GetFile(DebugFile());
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->begin(), text->end()), "line one\r\nline two\r\n");

    // The next save replaces the file.
    WithState([](mfpsim::DeviceState& s) { s.Part<FirmwareState>().debugText = "short"; });
    ASSERT_EQ(api.SaveFirmDebug(), 1);
    // The second text is shorter than the first, so leftover bytes of the old file would show in
    // the comparison.
    EXPECT_EQ(GetFile(DebugFile()).value_or(Bytes{}), (Bytes{'s', 'h', 'o', 'r', 't'}));
}

// A save the disk refuses fails with the I/O code and keeps the last file
// whole, without a temporary left beside it.
TEST_F(DebugTextServices, ASaveTheDiskRefusesKeepsTheOldFile) {
    WithState([](mfpsim::DeviceState& s) { s.Part<FirmwareState>().debugText = "old text"; });
    ASSERT_EQ(api.SaveFirmDebug(), 1);
    // The new text has the same length as the old but other bytes, so the content and not the size
    // shows which one is on disk.
    WithState([](mfpsim::DeviceState& s) { s.Part<FirmwareState>().debugText = "new text"; });
    ASSERT_TRUE(plat::SetRootSetting("disk.full", "1"));
    EXPECT_EQ(api.SaveFirmDebug(), 0);
    EXPECT_EQ(driver.Status(), 250);
    ASSERT_TRUE(plat::SetRootSetting("disk.full", ""));
    EXPECT_EQ(GetFile(DebugFile()).value_or(Bytes{}), (Bytes{'o', 'l', 'd', ' ', 't', 'e', 'x', 't'}));
    EXPECT_FALSE(TemporaryLeftBeside(DebugFile()));
}

TEST_F(DebugTextServices, WithoutTheFeatureBitNothingIsSaved) {
    // 0x13 is the device's usual 0x1B without bit 0x08, the one that announces debug text.
    WithState([](mfpsim::DeviceState& s) { s.Part<InfoBlock>().features = 0x13; });
    // Having nothing to save is a success, so callers must look for the file itself to know
    // whether one was written.
    ASSERT_EQ(api.SaveFirmDebug(), 1);
    EXPECT_EQ(Exchanges(device).size(), 1u);
    EXPECT_FALSE(GetFile(DebugFile()));
}

TEST_F(DebugTextServices, SizeBeyondOneTransferFailsWithoutAFile) {
    WithState([](mfpsim::DeviceState& s) {
        // Without this the simulated device would derive the sizes from its real content, and the
        // size set on the next line would not be reported.
        s.Part<InfoBlock>().followContent = false;
        // Slot 3 is the debug text size. 0x1000000 is one more than the 24-bit transfer length can
        // hold.
        s.Part<InfoBlock>().values[3] = 0x1000000;
    });
    EXPECT_EQ(api.SaveFirmDebug(), 0);
    EXPECT_EQ(driver.Status(), 123);
    EXPECT_EQ(Exchanges(device).size(), 1u);
    EXPECT_FALSE(GetFile(DebugFile()));
}

class PrnuServices : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        WithState([](mfpsim::DeviceState& s) {
            auto& p = s.Part<PrnuState>();
            p.pixels = 4, p.bytesPerSample = 1, p.lines = 3;
            // The samples are three to a pixel: (9,9,9), (10,50,30), (40,20,60), (40,5,60). Pixel
            // 0 lies before the first pixel and must not count, or its 9 would become the first
            // colour's minimum.
            p.raw = {9, 9, 9, 10, 50, 30, 40, 20, 60, 40, 5, 60};
            s.Part<FirmwareState>().status = {1, 0x00, 0x01, 0, 0, 0, 0, 0};  // first pixel 1
        });
    }
    std::string WindowsFile(const char* name) {
        char folder[260] = {};
        GetWindowsDirectoryA(folder, sizeof(folder));
        return std::string(folder) + "\\" + name;
    }
};

WORD Word(const BYTE* record, std::size_t at) {
    WORD value = 0;
    // Copying the bytes avoids a misaligned read, since the record is a plain byte array.
    std::memcpy(&value, record + at, 2);
    return value;
}

TEST_F(PrnuServices, AnalysisFindsTheExtremeColumnsAndWritesPrnuDat) {
    BYTE record[34];
    std::memset(record, 0xEE, sizeof(record));
    ASSERT_EQ(api.GetRawDataInfo(record), 1);
    DWORD status = 0;
    std::memcpy(&status, record, 4);
    EXPECT_EQ(status, 3u);
    // The maxima of pixels 1 to 3 are 40, 50 and 60, reported times four as 160, 200 and 240. The
    // minima 10, 5 and 30 follow in the same way as 40, 20 and 120.
    EXPECT_EQ(Word(record, 4), 160);
    EXPECT_EQ(Word(record, 6), 200);
    EXPECT_EQ(Word(record, 8), 240);
    EXPECT_EQ(Word(record, 10), 40);
    EXPECT_EQ(Word(record, 12), 20);
    EXPECT_EQ(Word(record, 14), 120);
    EXPECT_EQ(record[16], 0xEE);  // not written
    // These are the pixel numbers of the maxima, then of the minima. On a tie the first pixel
    // wins: the first colour has 40 at pixels 2 and 3, and 2 is reported.
    EXPECT_EQ(Word(record, 22), 2);
    EXPECT_EQ(Word(record, 24), 1);
    EXPECT_EQ(Word(record, 26), 2);
    EXPECT_EQ(Word(record, 28), 1);
    EXPECT_EQ(Word(record, 30), 3);
    EXPECT_EQ(Word(record, 32), 1);

    auto seen = Exchanges(device);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].block, WriteBlock(0x93, 0, 16));
    EXPECT_EQ(Hex(seen[0].out), "02 58 01 01 01 00 00 00 04 00 01 00 00 00 00 00");
    // The raw read is 4 pixels x 3 samples x 1 byte = 12 bytes long.
    EXPECT_EQ(seen[3].block, ReadBlock(0x71, 0, 12));

    auto file = GetFile(WindowsFile("Prnu.dat"));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->size(), 44u + 12u);
    EXPECT_EQ(Hex(Bytes(file->begin(), file->begin() + 24)),
              "49 4C 41 43 03 00 08 00 01 00 04 00 0C 00 04 00 0C 00 00 00 01 00 00 00");
    // The file keeps the samples as they were read, after a 44-byte header, including pixel 0 that
    // the analysis passes over.
    EXPECT_EQ(Bytes(file->begin() + 44, file->end()), (Bytes{9, 9, 9, 10, 50, 30, 40, 20, 60, 40, 5, 60}));
}

TEST_F(PrnuServices, PrnuDatGoesToTheSavePathWhenOneIsSet) {
    ASSERT_TRUE(CreateDirectoryA("c:\\scans", nullptr));
    SetTwainText("SAVEPATH", "c:\\scans\\");
    BYTE record[34] = {};
    ASSERT_EQ(api.GetRawDataInfo(record), 1);
    EXPECT_TRUE(GetFile("c:\\scans\\Prnu.dat"));
    // The save path replaces the Windows folder; the file is not written to both.
    EXPECT_FALSE(GetFile(WindowsFile("Prnu.dat")));
}

TEST_F(PrnuServices, APrnuDatTheDiskRefusesKeepsTheOldFile) {
    BYTE record[34] = {};
    ASSERT_EQ(api.GetRawDataInfo(record), 1);
    const auto before = GetFile(WindowsFile("Prnu.dat"));
    ASSERT_TRUE(before);
    // Other samples of the same length make a replaced file differ from the one kept in "before".
    WithState([](mfpsim::DeviceState& s) { s.Part<PrnuState>().raw.assign(12, 7); });
    ASSERT_TRUE(plat::SetRootSetting("disk.full", "1"));
    EXPECT_EQ(api.GetRawDataInfo(record), 1);  // the analysis stands; the file is skipped
    ASSERT_TRUE(plat::SetRootSetting("disk.full", ""));
    EXPECT_EQ(GetFile(WindowsFile("Prnu.dat")), before);
    EXPECT_FALSE(TemporaryLeftBeside(WindowsFile("Prnu.dat")));
}

TEST_F(PrnuServices, FormatWithoutAWholeLineGroupFailsWithoutAFile) {
    // The analysis needs lines in groups of three, one per colour, so two lines do not make a
    // group.
    WithState([](mfpsim::DeviceState& s) { s.Part<PrnuState>().lines = 2; });
    BYTE record[34] = {};
    EXPECT_EQ(api.GetRawDataInfo(record), 0);
    EXPECT_EQ(driver.Status(), 123);
    EXPECT_FALSE(GetFile(WindowsFile("Prnu.dat")));
    EXPECT_EQ(Exchanges(device).size(), 3u);  // no raw-data read
}

}  // namespace
