// The files the device services write (firmDebug.txt, Prnu.dat) under a full
// disk and under a write the system refuses half-way: the export gives its
// result and code, the old file is kept byte for byte with no temporary file
// beside it, another process initialises at once (the process lock is
// free), and the same call writes the file once the fault is cleared.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "probe_process.h"
#include "refused_writes.h"
#include "service_harness.h"
#include "service_state.h"
#include "win/paths.h"
#include "win/root.h"

namespace {

using namespace rt552ctest;
using mfpsim::scanner::FirmwareState;
using mfpsim::scanner::PrnuState;

std::string DebugFile() {
    char temp[260] = {};
    GetTempPathA(sizeof(temp), temp);
    std::string folder = temp;
    if (folder.back() == '\\') folder.pop_back();
    return folder + "\\tembra\\firmDebug.txt";
}

struct FileRow {
    const char* what;
    std::function<std::string()> file;
    // Makes the device's data the small old one or the large new one.
    std::function<void(mfpsim::DeviceState&, bool large)> content;
    std::function<BOOL(Services&)> call;
    BOOL resultUnderFault;
    int statusUnderFault;  // GetScannerStatus after the call under a fault
};

std::vector<FileRow> Rows() {
    return {
        {"firmDebug.txt", DebugFile,
         [](mfpsim::DeviceState& s, bool large) {
             s.Part<FirmwareState>().debugText = large ? std::string(16 * 1024, 'd') : "old text\r\n";
         },
         [](Services& s) { return s.SaveFirmDebug(); }, FALSE, 250},
        // The analysis stands when its file cannot be written: the file is
        // skipped, the old one kept.
        {"Prnu.dat", [] { return WindowsFile("Prnu.dat"); },
         [](mfpsim::DeviceState& s, bool large) {
             auto& p = s.Part<PrnuState>();
             p.pixels = large ? 2048 : 4, p.bytesPerSample = 1, p.lines = 3;
             p.raw.clear();
         },
         [](Services& s) {
             BYTE record[34] = {};
             return s.GetRawDataInfo(record);
         },
         TRUE, 255},
    };
}

enum class Fault { DiskFull, Refused };

class FileFailures : public ServiceTest {};

TEST_F(FileFailures, EachServiceFileUnderAFullDiskAndARefusedWrite) {
    for (const FileRow& r : Rows()) {
        for (Fault fault : {Fault::DiskFull, Fault::Refused}) {
            SCOPED_TRACE(std::string(r.what) + (fault == Fault::DiskFull ? ", disk.full" : ", refused write"));
            WithState([&](mfpsim::DeviceState& s) { r.content(s, false); });
            ASSERT_EQ(r.call(api), TRUE);
            const auto before = GetFile(r.file());
            ASSERT_TRUE(before);
            WithState([&](mfpsim::DeviceState& s) { r.content(s, true); });
            BOOL result = FALSE;
            if (fault == Fault::DiskFull) {
                ASSERT_TRUE(plat::SetRootSetting("disk.full", "1"));
                result = r.call(api);
                ASSERT_TRUE(plat::SetRootSetting("disk.full", ""));
            } else {
                mfptest::RefuseWritesAbove limit(before->size() + 512);
                result = r.call(api);
            }
            EXPECT_EQ(result, r.resultUnderFault);
            EXPECT_EQ(driver.Status(), r.statusUnderFault);
            EXPECT_EQ(GetFile(r.file()), before);
            EXPECT_FALSE(TemporaryLeftBeside(r.file()));
            ProbeProcess other("other", {"init", "scanner"});
            EXPECT_EQ(other.Wait(), 0);
            EXPECT_EQ(other.Results()["scanner"], "1");
            // The fault cleared, the same call writes the new file.
            EXPECT_EQ(r.call(api), TRUE);
            const auto after = GetFile(r.file());
            ASSERT_TRUE(after);
            EXPECT_GT(after->size(), before->size() + 512);
        }
    }
}

}  // namespace
