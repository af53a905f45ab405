// The status monitor's exchange file on disk: keys written together leave
// the file exactly as one write per key would, whatever the file held.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "system_services.h"
#include "temp_root.h"

namespace {

// Each case seeds two files with the same bytes, sends the keys to one through single Write calls
// and to the other through one WriteKeys call, then compares the raw contents. The one-by-one file
// is the reference, so no expected text is spelled out and a case needs only its starting bytes.
std::string Slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Put(const std::filesystem::path& file, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // an exchange file object opens it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(ProfileExchangeFile, KeysWrittenTogetherLeaveWhatOneWriteEachLeaves) {
    const mfptest::TempRoot root;
    const std::filesystem::path folder = root.c() / "windows" / "system32";
    std::filesystem::create_directories(folder);
    struct Case {
        const char* what;
        const char* start;  // nullptr: no file
    };
    const Case cases[] = {
        {"no file", nullptr},
        {"empty", ""},
        {"the keys there with other values, other keys around",
         "[Job Information]\r\nJobID=7\r\n[Button Event]\r\nContinueGo=0\r\nPrinterStatus=1\r\nButtonStatus=201\r\n"
         "[LM Printer Status]\r\nCurrentPrinterStatus=33\r\nValueCode=130\r\n"},
        {"keys in another case, a section twice, no line end at the end",
         "[button event]\r\nprinterstatus=9\r\n[Button Event]\r\nValueCode=1\r\n[LM Printer Status]\r\nValueCode=5"},
        {"bytes that are no lines", "\x01\x02[Button Event\r\n=x\r\n;PrinterStatus=3\n\n["},
    };
    // The repeated key comes back after another section's keys, so a batch that groups by section
    // must still let 64 replace 8454208.
    const std::vector<statmon::ExchangeFile::Key> keys = {
        {"Button Event", "PrinterStatus", "8454208"},
        {"Button Event", "ButtonStatus", "203"},
        {"LM Printer Status", "CurrentPrinterStatus", "65534"},
        {"LM Printer Status", "ValueCode", "0"},
        {"Button Event", "PrinterStatus", "64"},  // a key written twice: the later value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path one = folder / "ONE.DAT", together = folder / "TOGETHER.DAT";
        for (const auto& file : {one, together}) {
            std::filesystem::remove(file);
            // A null start leaves the file absent, while "" creates one of zero length.
            if (c.start != nullptr) Put(file, c.start);
        }
        statmon::ProfileExchangeFile each("C:\\WINDOWS\\system32\\ONE.DAT");
        for (const auto& k : keys) each.Write(k.section, k.key, k.value);
        statmon::ProfileExchangeFile all("C:\\WINDOWS\\system32\\TOGETHER.DAT");
        all.WriteKeys(keys);
        // Slurp gives an empty string for a file it cannot open, so two missing files would
        // compare equal without this check.
        ASSERT_TRUE(std::filesystem::exists(together));
        EXPECT_EQ(Slurp(together), Slurp(one));
        // Equal files could still both be wrong; these reads pin the values, and their defaults
        // differ from what is expected, so a lost key fails.
        EXPECT_EQ(all.Read("Button Event", "PrinterStatus", "", 16), "64");
        EXPECT_EQ(all.ReadInt("LM Printer Status", "CurrentPrinterStatus", 0), 65534);
    }
}

}  // namespace
