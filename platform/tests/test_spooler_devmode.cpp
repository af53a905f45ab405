// The narrow form of a printer's settings record at level 2: the A calls
// see a DEVMODEA whose names are in the system code page and whose driver
// part is carried whole, and what they write reaches the W calls as the
// wide record the service keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "spooler_client/spooler_devmode.h"
#include "temp_root.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/gdi.h"
#include "win/root.h"
#include "win/spooler.h"

namespace {

constexpr size_t kPrivate = 880;

// A wide record of 220 bytes with the driver's 880 private bytes behind it:
// every public field distinct, the private part a pattern.
std::string WideRecord(const std::u16string& device, const std::u16string& form) {
    std::string r(sizeof(DEVMODEW) + kPrivate, '\0');
    auto* dm = reinterpret_cast<DEVMODEW*>(r.data());
    std::copy(device.begin(), device.end(), dm->dmDeviceName);
    dm->dmSpecVersion = 0x401;
    dm->dmDriverVersion = 0x500;
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = kPrivate;
    dm->dmFields = 0xEF03;
    dm->dmOrientation = 2;
    dm->dmPaperSize = 9;
    dm->dmPaperLength = 2970;
    dm->dmPaperWidth = 2100;
    dm->dmScale = 75;
    dm->dmCopies = 3;
    dm->dmPrintQuality = 600;
    dm->dmYResolution = 600;
    dm->dmCollate = 1;
    std::copy(form.begin(), form.end(), dm->dmFormName);
    dm->dmLogPixels = 96;
    dm->dmNup = 1;
    dm->dmMediaType = 257;
    dm->dmDitherType = 257;
    dm->dmPanningHeight = 0xA1B2C3D4;
    for (size_t i = 0; i < kPrivate; ++i) r[sizeof(DEVMODEW) + i] = char(i * 13 + 5);
    std::memcpy(r.data() + sizeof(DEVMODEW), "PRIV", 4);
    return r;
}

template <typename T>
T At(const std::string& b, size_t offset) {
    T v{};
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

TEST(SpoolerDevmode, TheNarrowFormMovesEveryFieldAndCarriesThePrivatePartWhole) {
    mfptest::TempRoot root;
    ASSERT_TRUE(plat::SetRootSetting("codepage", "950"));
    const std::u16string device = plat::Utf8ToWide("影印 ZR640"), form = u"A4 sheet";
    const std::string wide = WideRecord(device, form);
    const std::string narrow = plat::spool::NarrowDevmode(wide);
    ASSERT_EQ(narrow.size(), 156 + kPrivate);
    EXPECT_EQ(std::string(narrow.c_str()), plat::WideToAnsi(device));
    EXPECT_EQ(std::string(narrow.c_str() + 70), "A4 sheet");
    // offset in the narrow form, offset in the wide form, width
    struct Field {
        size_t narrow, wide, width;
    };
    for (const Field f : {Field{32, 64, 2}, Field{34, 66, 2}, Field{38, 70, 2}, Field{40, 72, 4}, Field{44, 76, 2},
                          Field{46, 78, 2}, Field{52, 84, 2}, Field{54, 86, 2}, Field{58, 90, 2}, Field{64, 96, 2},
                          Field{68, 100, 2}, Field{102, 166, 2}, Field{116, 180, 4}, Field{132, 196, 4},
                          Field{152, 216, 4}})
        EXPECT_EQ(narrow.substr(f.narrow, f.width), wide.substr(f.wide, f.width)) << "narrow offset " << f.narrow;
    EXPECT_EQ(At<WORD>(narrow, 36), 156);
    EXPECT_EQ(narrow.substr(156), wide.substr(220));
    // And back: the wide record as it was.
    EXPECT_EQ(plat::spool::WideDevmode(narrow), wide);
}

TEST(SpoolerDevmode, OlderShorterRecordsAndLongNamesConvertAsTheyCan) {
    mfptest::TempRoot root;
    ASSERT_TRUE(plat::SetRootSetting("codepage", "950"));
    // A 0x400 record (dmSize 212 wide, 148 narrow) with 16 driver bytes.
    std::string wide = WideRecord(u"Short", u"Letter").substr(0, 212) + std::string(16, 'p');
    wide[68] = char(212);
    wide[70] = 16;
    wide[71] = 0;
    const std::string narrow = plat::spool::NarrowDevmode(wide);
    ASSERT_EQ(narrow.size(), 148u + 16);
    EXPECT_EQ(At<WORD>(narrow, 36), 148);
    EXPECT_EQ(plat::spool::WideDevmode(narrow), wide);

    // A device name of 31 double-byte characters is cut at a character
    // boundary and stays terminated in its 32 bytes.
    std::u16string longName;
    for (int i = 0; i < 31; ++i) longName += plat::Utf8ToWide("影");
    const std::string cut = plat::spool::NarrowDevmode(WideRecord(longName, u""));
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(std::strlen(cut.c_str()), 30u);
    EXPECT_EQ(plat::AnsiToWide(cut.c_str()), longName.substr(0, 15));

    // Bytes that are no whole record convert to nothing.
    EXPECT_TRUE(plat::spool::NarrowDevmode(wide.substr(0, 100)).empty());
    EXPECT_TRUE(plat::spool::WideDevmode(narrow.substr(0, 150)).empty());
    EXPECT_TRUE(plat::spool::WideDevmode(std::string(20, '\0')).empty());
}

HANDLE AddQueue(const std::string& record) {
    std::u16string name = u"Copier", port = u"USB001";
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDevMode = reinterpret_cast<DEVMODEW*>(const_cast<char*>(record.data()));
    return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

std::vector<BYTE> Level2(HANDLE p, bool narrow) {
    DWORD needed = 0;
    if (narrow) GetPrinterA(p, 2, nullptr, 0, &needed);
    else GetPrinterW(p, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    const BOOL ok = narrow ? GetPrinterA(p, 2, buffer.data(), needed, &needed)
                           : GetPrinterW(p, 2, buffer.data(), needed, &needed);
    EXPECT_TRUE(ok);
    return buffer;
}

TEST(SpoolerDevmode, AQueuesWideSettingsAreReadAndWrittenThroughTheACalls) {
    mfptest::TempRoot root;
    const std::string wide = WideRecord(u"Copier", u"");
    HANDLE p = AddQueue(wide);
    ASSERT_NE(p, nullptr);

    std::vector<BYTE> a = Level2(p, true);
    auto* info = reinterpret_cast<PRINTER_INFO_2A*>(a.data());
    ASSERT_NE(info->pDevMode, nullptr);
    const BYTE* dm = static_cast<const BYTE*>(info->pDevMode);
    const std::string narrow(reinterpret_cast<const char*>(dm), 156 + kPrivate);
    EXPECT_EQ(std::string(narrow.c_str()), "Copier");
    EXPECT_EQ(At<SHORT>(narrow, 52), 75);  // dmScale
    EXPECT_EQ(narrow.substr(156), wide.substr(220));

    // The A form's change: scale, copies and paper, with their field bits.
    std::string changed = narrow;
    const SHORT scale = 50, copies = 1, paper = 11;
    std::memcpy(changed.data() + 52, &scale, 2);
    std::memcpy(changed.data() + 54, &copies, 2);
    std::memcpy(changed.data() + 46, &paper, 2);
    const DWORD fields = At<DWORD>(narrow, 40) | DM_SCALE | DM_COPIES | DM_PAPERSIZE;
    std::memcpy(changed.data() + 40, &fields, 4);
    info->pDevMode = changed.data();
    ASSERT_TRUE(SetPrinterA(p, 2, a.data(), PRINTER_CONTROL_SET_STATUS));

    std::vector<BYTE> w = Level2(p, false);
    const auto* got = reinterpret_cast<PRINTER_INFO_2W*>(w.data())->pDevMode;
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->dmSize, sizeof(DEVMODEW));
    EXPECT_EQ(got->dmScale, 50);
    EXPECT_EQ(got->dmCopies, 1);
    EXPECT_EQ(got->dmPaperSize, 11);
    EXPECT_EQ(got->dmFields, fields);
    EXPECT_EQ(std::u16string(got->dmDeviceName), u"Copier");
    EXPECT_EQ(got->dmPanningHeight, 0xA1B2C3D4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got) + 220, kPrivate), wide.substr(220));

    // A narrow record whose dmSize cannot hold its own header is refused
    // and the queue keeps its settings.
    std::string holder = changed;
    holder[36] = 20;
    holder[37] = 0;
    info->pDevMode = holder.data();
    EXPECT_FALSE(SetPrinterA(p, 2, a.data(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    std::vector<BYTE> after = Level2(p, false);
    EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2W*>(after.data())->pDevMode->dmScale, 50);
    ClosePrinter(p);
}

}  // namespace
