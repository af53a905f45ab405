/*
 * Checks how a printer settings record is built, merged, converted and validated, often by byte
 * offset so that a moved field shows up. A record starts from SetDefaultDevmode, a caller's record
 * in a raw buffer is merged over it by MergeDevmode, and ValidatePaperSize then settles the paper
 * against the built-in table and the printer's forms. The metric flag and the settings name
 * outlive a single record, so the fixture sets both before a test starts. Tests that need a
 * printer or its forms build on a second fixture, which adds one in the temporary root.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_tables.h"
#include "form_list.h"
#include "render_test_support.h"
#include "settings_record.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"
#include "win/root.h"

namespace {

using render::SettingsRecord;

template <class T>
T At(const void* record, size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const BYTE*>(record) + offset, sizeof v);
    return v;
}

std::u16string Wide(const WCHAR* s) { return std::u16string(s); }

class SettingsRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The metric flag decides between A4 and Letter defaults, so it is set here rather than
        // left as an earlier test had it.
        render::SetMetricFlag(true);
        render::ResetSettingsName();
    }
    SettingsRecord Defaults(const WCHAR* name = u"Printer") {
        SettingsRecord r;
        render::SetDefaultDevmode(&r, name);
        return r;
    }
    mfptest::TempRoot root_;
};

TEST_F(SettingsRecordTest, DefaultsByteForByte) {
    SettingsRecord r = Defaults(u"A very long device name that is cut to 31 units");
    const BYTE* b = reinterpret_cast<const BYTE*>(&r);
    EXPECT_EQ(Wide(r.dm.dmDeviceName), std::u16string(u"A very long device name that is cut to 31 units").substr(0, 31));
    struct Field {
        size_t offset;
        int width;
        long value;
    };
    // Offset, width in bytes and value. The public part is 220 bytes and the private part 880, so
    // offsets from 220 on are private; the paper size at 80 and 82 is in tenths of a millimetre,
    // 2970 by 2100 for A4.
    const Field fields[] = {
        {64, 2, 0x401}, {66, 2, 0x500}, {68, 2, 220}, {70, 2, 880}, {72, 4, 0xEF03}, {76, 2, 1},
        {78, 2, 9},     {80, 2, 2970},  {82, 2, 2100}, {84, 2, 100}, {86, 2, 1},    {88, 2, 14},
        {90, 2, 600},   {92, 2, 1},     {94, 2, 0},    {96, 2, 600}, {98, 2, 1},    {100, 2, 0},
        {180, 4, 1},    {196, 4, 1},    {200, 4, 257},
        // private part
        {224, 4, 0},    {228, 2, 2100}, {230, 2, 2970}, {232, 2, 827}, {234, 2, 1170}, {240, 4, 1},
        {244, 4, 0},    {980, 4, 1},    {984, 4, 1},    {988, 4, 0},   {996, 4, 0},    {1000, 4, 0},
        {1004, 2, 1},   {1006, 2, 0},   {1008, 2, 2},   {1010, 2, 0},  {1012, 4, 0},   {1024, 4, 0},
        {1028, 4, 4},
    };
    for (const Field& f : fields) {
        const long got = f.width == 2 ? static_cast<long>(At<WORD>(b, f.offset)) : static_cast<long>(At<DWORD>(b, f.offset));
        EXPECT_EQ(got, f.value) << "offset " << f.offset;
    }
    EXPECT_EQ(std::memcmp(b + 220, "PRIV", 4), 0);
    // The library is absent in this root: the factory name.
    EXPECT_EQ(Wide(reinterpret_cast<const WCHAR*>(b + 1032)), u"Factory Default");
    // Everything not named above is zero.
    std::vector<bool> named(render::kRecordSize, false);
    auto mark = [&](size_t o, size_t n) {
        for (size_t i = o; i < o + n; ++i) named[i] = true;
    };
    mark(0, 64);
    mark(220, 4);
    mark(1032, 64);
    for (const Field& f : fields) mark(f.offset, static_cast<size_t>(f.width));
    for (size_t i = 0; i < render::kRecordSize; ++i)
        if (!named[i]) {
            ASSERT_EQ(b[i], 0) << "offset " << i;
        }
}

TEST_F(SettingsRecordTest, DefaultsFollowTheCountryAndTheSettingsNameComesFromTheLibrary) {
    render::SetMetricFlag(false);
    SettingsRecord letter = Defaults(nullptr);
    EXPECT_EQ(letter.dm.dmPaperSize, 1);
    // Letter in tenths of a millimetre: 8.5 inches times 254 is 2159 and 11 times 254 is 2794.
    EXPECT_EQ(letter.dm.dmPaperWidth, 2159);
    EXPECT_EQ(letter.dm.dmPaperLength, 2794);
    EXPECT_EQ(letter.dm.dmDeviceName[0], 0);

    // Loaded once after the driver is enabled; later records reuse it.
    rendertest::InstallResourceLibrary(root_);
    // The record above already settled on the factory name while the library was absent, so
    // installing the library changes nothing until the name is reset.
    EXPECT_EQ(Wide(Defaults().priv.SettingsName), u"Factory Default");
    render::ResetSettingsName();
    EXPECT_EQ(Wide(Defaults().priv.SettingsName), u"Printer Default");
}

// Codes 1 and 2 and those from 50 to 59 and 500 to 599 count as not metric, tested at both ends:
// 60 and 600 are metric again. A code that is no number also gives 0.
TEST_F(SettingsRecordTest, IsMetricCountryByLocaleCountryCode) {
    const struct {
        const char* country;
        int metric;
    } cases[] = {{"1", 0}, {"2", 0}, {"50", 0}, {"59", 0}, {"500", 0}, {"599", 0}, {"49", 1},
                 {"60", 1}, {"886", 1}, {"44", 1}, {"600", 1}, {"x", 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(plat::SetRootSetting("country", c.country));
        EXPECT_EQ(render::IsMetricCountry(), c.metric) << c.country;
    }
}

// A caller record: defaults with the given changes.
struct Caller {
    std::vector<BYTE> bytes;
    // The private bytes follow straight after the public ones. A size below 220 gives a buffer
    // shorter than DEVMODEW, so a test may then touch just the fields that lie inside it: with 100
    // bytes, dmFields at 72 and dmOrientation at 76 still fit.
    explicit Caller(WORD size = 220, WORD extra = 880) : bytes(size + extra, 0) {
        dm().dmSpecVersion = 0x401;
        dm().dmSize = size;
        dm().dmDriverExtra = extra;
    }
    DEVMODEW& dm() { return *reinterpret_cast<DEVMODEW*>(bytes.data()); }
};

TEST_F(SettingsRecordTest, MergeTakesOrReplacesEachField) {
    const struct {
        const char* what;
        // The caller's dmFields. Rows with 0 show what is taken without a bit, such as scale,
        // duplex, collate and media type; print quality needs its bit.
        DWORD fields;
        size_t offset;  // of the caller's field
        SHORT value;
        size_t resultOffset;
        long expected;
    } cases[] = {
        {"scale 20 without DM_SCALE", 0, 84, 20, 84, 100},
        {"scale 401", 0, 84, 401, 84, 100},
        {"scale 25", 0, 84, 25, 84, 25},
        {"scale 400", 0, 84, 400, 84, 400},
        {"duplex 4", 0, 94, 4, 94, 0},
        {"duplex 5", 0, 94, 5, 94, 5},
        {"duplex -1", 0, 94, -1, 94, -1},
        {"duplex 3", 0, 94, 3, 94, 3},
        {"quality 360 (disabled row)", DM_PRINTQUALITY, 90, 360, 90, 600},
        {"quality -4", DM_PRINTQUALITY, 90, -4, 90, 600},
        {"quality 1200", DM_PRINTQUALITY, 90, 1200, 90, 1200},
        {"quality 1200 sets y resolution", DM_PRINTQUALITY, 90, 1200, 96, 1200},
        {"quality 300 without its bit", 0, 90, 300, 90, 600},
        {"orientation 2", DM_ORIENTATION, 76, 2, 76, 2},
        {"orientation 3", DM_ORIENTATION, 76, 3, 76, 1},
        {"copies 150 taken unchecked", DM_COPIES, 86, 150, 86, 150},
        {"source 7 taken unchecked", DM_DEFAULTSOURCE, 88, 7, 88, 7},
        {"colour 2 forced to mono", DM_COLOR, 92, 2, 92, 1},
        {"collate 1", 0, 100, 1, 100, 1},
        {"collate 2", 0, 100, 2, 100, 0},
        {"media 3 keeps the default", 0, 196, 3, 196, 1},
        {"media 258", 0, 196, 258, 196, 258},
        {"TrueType option not taken", DM_TTOPTION, 98, 3, 98, 1},
    };
    for (const auto& c : cases) {
        SettingsRecord r = Defaults();
        Caller in;
        in.dm().dmFields = c.fields;
        // Scale and media type are read whatever dmFields says, so they start out valid and just
        // the field under test is out of the ordinary.
        in.dm().dmScale = 100;
        in.dm().dmMediaType = 1;
        std::memcpy(in.bytes.data() + c.offset, &c.value, sizeof c.value);
        if (c.offset == 196) {
            const DWORD v = static_cast<DWORD>(c.value);
            std::memcpy(in.bytes.data() + 196, &v, 4);
        }
        ASSERT_TRUE(render::MergeDevmode(&r, &in.dm())) << c.what;
        const long got = c.resultOffset == 196 ? static_cast<long>(At<DWORD>(&r, 196))
                                               : static_cast<long>(At<SHORT>(&r, c.resultOffset));
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST_F(SettingsRecordTest, MergeOfNullOrUnusableRecords) {
    const SettingsRecord defaults = Defaults();
    SettingsRecord r = defaults;
    EXPECT_TRUE(render::MergeDevmode(&r, nullptr));
    EXPECT_EQ(std::memcmp(&r, &defaults, sizeof r), 0);

    Caller unknown(100, 0);
    // Without a version the size has to tell it, and 100 bytes match no known layout: the merge
    // fails and leaves r as it was.
    unknown.dm().dmSpecVersion = 0;
    unknown.dm().dmFields = DM_ORIENTATION;
    unknown.dm().dmOrientation = 2;
    EXPECT_FALSE(render::MergeDevmode(&r, &unknown.dm()));
    EXPECT_EQ(std::memcmp(&r, &defaults, sizeof r), 0);

    // An unknown size with a version is copied by its own sizes.
    unknown.dm().dmSpecVersion = 0x300;
    EXPECT_TRUE(render::MergeDevmode(&r, &unknown.dm()));
    EXPECT_EQ(r.dm.dmOrientation, 2);
    EXPECT_EQ(r.dm.dmSpecVersion, 0x401);
}

TEST_F(SettingsRecordTest, MergeTakesThePrivatePartOnlyWithItsSignature) {
    SettingsRecord r = Defaults();
    Caller in;
    auto* priv = reinterpret_cast<render::PRIVATE_DEVMODE*>(in.bytes.data() + 220);
    priv->TonerSave = 1;
    priv->Density = 6;
    ASSERT_TRUE(render::MergeDevmode(&r, &in.dm()));
    EXPECT_EQ(r.priv.TonerSave, 0);  // no "PRIV": ignored
    std::memcpy(priv->Signature, "PRIV", 4);
    ASSERT_TRUE(render::MergeDevmode(&r, &in.dm()));
    EXPECT_EQ(r.priv.TonerSave, 1);
    EXPECT_EQ(r.priv.Density, 6);
}

TEST_F(SettingsRecordTest, MergeEndsEveryTextOfThePrivatePartInsideItsField) {
    SettingsRecord r = Defaults();
    Caller in;
    auto* priv = reinterpret_cast<render::PRIVATE_DEVMODE*>(in.bytes.data() + 220);
    // Every byte of the private part non-zero: no text has a terminator.
    std::memset(priv, 0x41, sizeof *priv);
    std::memcpy(priv->Signature, "PRIV", 4);
    priv->Density = 6;
    ASSERT_TRUE(render::MergeDevmode(&r, &in.dm()));
    // With no terminator inside its field a text would run on into the next bytes and come out at
    // n or longer, so a length below n proves the cut.
    const auto ends = [](const WCHAR* text, size_t n) { return std::char_traits<char16_t>::length(text) < n; };
    EXPECT_TRUE(ends(r.priv.Watermark.Name, 32));
    EXPECT_TRUE(ends(r.priv.Watermark.FaceName, 34));
    EXPECT_TRUE(ends(r.priv.Watermark.Text, 32));
    EXPECT_TRUE(ends(r.priv.OverlayPath, 264));
    EXPECT_TRUE(ends(r.priv.SettingsName, 32));
    // The layout is kept: the text keeps all units but its last, the fields
    // after each text are as the caller gave them.
    EXPECT_EQ(std::char_traits<char16_t>::length(r.priv.Watermark.FaceName), 33u);
    EXPECT_EQ(r.priv.Watermark.PointSize, 0x4141);
    EXPECT_EQ(r.priv.Density, 6);
    EXPECT_EQ(r.priv.PagesPerSheet, 0x41414141);
}

TEST_F(SettingsRecordTest, ConvertsAnOlderRecordAndKeepsItsPrivateBytes) {
    Caller old(212, 880);
    old.dm().dmSpecVersion = 0x400;
    // The pattern repeats after 256 bytes, so a copy that is 8 bytes off would not match. It holds
    // no signature: conversion keeps the private part without asking for one.
    for (size_t i = 0; i < 880; ++i) old.bytes[212 + i] = static_cast<BYTE>(i * 7 + 1);
    SettingsRecord r = Defaults();
    // The result is the size of the source, 212 + 880 = 1092, not that of the 1100-byte record it
    // fills.
    EXPECT_EQ(render::ConvertDevmode(&old.dm(), &r.dm), 212 + 880);
    EXPECT_EQ(r.dm.dmSpecVersion, 0x401);
    EXPECT_EQ(r.dm.dmSize, 220);
    EXPECT_EQ(r.dm.dmDriverExtra, 880);
    EXPECT_EQ(r.dm.dmDriverVersion, 0x500);
    EXPECT_EQ(std::memcmp(reinterpret_cast<BYTE*>(&r) + 220, old.bytes.data() + 212, 880), 0);
    EXPECT_EQ(render::ConvertDevmode(nullptr, &r.dm), -1);
    EXPECT_EQ(render::ConvertDevmode(&old.dm(), nullptr), -1);

    // A version that is set wins over the size. With version 0 the size decides, 188, 212 or 220,
    // and another size such as 200 gives 0.
    const struct {
        WORD size;
        WORD version;
        WORD expected;
    } versions[] = {{188, 0, 0x320}, {212, 0, 0x400}, {220, 0, 0x401}, {200, 0x333, 0x333}, {200, 0, 0}};
    for (const auto& v : versions) {
        Caller c(v.size, 0);
        c.dm().dmSpecVersion = v.version;
        EXPECT_EQ(render::SpecVersionOfSize(&c.dm()), v.expected) << v.size;
    }
    EXPECT_EQ(render::SpecVersionOfSize(nullptr), 0);
}

TEST_F(SettingsRecordTest, MergeOfPaperBySizeCodeOrFormName) {
    SettingsRecord r = Defaults();
    Caller in;
    in.dm().dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    in.dm().dmPaperSize = 256;
    in.dm().dmPaperWidth = 1000;
    in.dm().dmPaperLength = 1500;
    ASSERT_TRUE(render::MergeDevmode(&r, &in.dm()));
    EXPECT_EQ(r.dm.dmPaperSize, 256);
    EXPECT_EQ(r.dm.dmPaperWidth, 1000);
    EXPECT_EQ(r.dm.dmPaperLength, 1500);
    EXPECT_EQ(r.dm.dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME), DM_PAPERLENGTH | DM_PAPERWIDTH);

    r = Defaults();
    in.dm().dmPaperSize = 5;  // a listed code: the size bits go
    ASSERT_TRUE(render::MergeDevmode(&r, &in.dm()));
    EXPECT_EQ(r.dm.dmPaperSize, 5);
    // The default dmFields 0xEF03 has no length or width bit, and the caller's two are dropped: a
    // listed code brings its own dimensions.
    EXPECT_EQ(r.dm.dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), 0u);

    r = Defaults();
    in.dm().dmFields = DM_FORMNAME;
    render::CopyWideString(in.dm().dmFormName, u"Custom 1", 32);
    ASSERT_TRUE(render::MergeDevmode(&r, &in.dm()));
    EXPECT_EQ(Wide(r.dm.dmFormName), u"Custom 1");
    // A form name and a paper code exclude each other: taking the name clears the DM_PAPERSIZE bit
    // the defaults had set.
    EXPECT_EQ(r.dm.dmFields & (DM_FORMNAME | DM_PAPERSIZE), DM_FORMNAME);
}

TEST_F(SettingsRecordTest, CopyWideStringAlwaysTerminates) {
    WCHAR out[8];
    std::fill(std::begin(out), std::end(out), u'x');
    render::CopyWideString(out, u"abcdefghij", 8);
    EXPECT_EQ(Wide(out), u"abcdefg");
    render::CopyWideString(out, u"ab", 8);
    // The shorter copy must also clear the letters left by the first one, up to the end of the
    // buffer.
    for (int i = 2; i < 8; ++i) EXPECT_EQ(out[i], 0);
    out[0] = u'q';
    // With a count of 0 there is no room even for a terminator, so nothing is written.
    render::CopyWideString(out, u"zz", 0);
    EXPECT_EQ(out[0], u'q');

    // A watermark text of 31 characters fits; the 32nd unit is the terminator.
    render::WATERMARK_RECORD w{};
    const std::u16string text(40, u'w');
    render::CopyWideString(w.Text, text.c_str(), 32);
    EXPECT_EQ(Wide(w.Text).size(), 31u);
}

class PaperCheckTest : public SettingsRecordTest {
protected:
    void SetUp() override {
        SettingsRecordTest::SetUp();
        PRINTER_INFO_2W info{};
        std::u16string name = u"Test Printer", port = u"c:\\out.prn";
        info.pPrinterName = name.data();
        info.pPortName = port.data();
        printer_ = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(printer_, nullptr);
    }
    void TearDown() override { ClosePrinter(printer_); }
    // Sizes are in thousandths of a millimetre. The left edge of the printable area serves as a
    // mark and the top edge as the paper code: left 3 and top 300 make a form with code 300, while
    // left 0 hides the form from the lookups.
    void AddForm(const char16_t* name, LONG left, LONG top, LONG cx, LONG cy) {
        std::u16string n = name;
        FORM_INFO_1W f{0, n.data(), {cx, cy}, {left, top, cx, cy}};
        ASSERT_TRUE(AddFormW(printer_, 1, reinterpret_cast<LPBYTE>(&f)));
    }
    HANDLE printer_ = nullptr;
};

// The width is held between 762 and 2159 and the length between 1270 and 3556, in tenths of a
// millimetre: 500 by 4000 becomes 762 by 3556. Code 0 with its size bits set is treated as custom
// like 256, and the result is 1 even when nothing was cut.
TEST_F(PaperCheckTest, CustomSizesAreClamped) {
    const struct {
        SHORT code, width, length, expWidth, expLength;
    } cases[] = {{256, 500, 4000, 762, 3556}, {0, 3000, 1000, 2159, 1270}, {256, 1000, 1500, 1000, 1500}};
    for (const auto& c : cases) {
        SettingsRecord r = Defaults();
        r.dm.dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
        r.dm.dmPaperSize = c.code;
        r.dm.dmPaperWidth = c.width;
        r.dm.dmPaperLength = c.length;
        EXPECT_EQ(render::ValidatePaperSize(printer_, &r), 1);
        EXPECT_EQ(r.dm.dmPaperWidth, c.expWidth);
        EXPECT_EQ(r.dm.dmPaperLength, c.expLength);
    }
}

// ValidatePaperSize returns 0 when it found the paper, and then fills in the other paper fields
// from it; 2 means not found, with the country's default paper put in its place.
TEST_F(PaperCheckTest, PaperByCodeOrFormName) {
    AddForm(u"My Card", 3, 300, 90000, 130000);
    AddForm(u"Unmarked", 0, 301, 90000, 130000);
    SettingsRecord r = Defaults();
    r.dm.dmPaperSize = 9;
    render::CopyWideString(r.dm.dmFormName, u"junk", 32);
    EXPECT_EQ(render::ValidatePaperSize(printer_, &r), 0);
    EXPECT_EQ(r.dm.dmPaperWidth, 2100);
    EXPECT_EQ(r.dm.dmPaperLength, 2970);
    EXPECT_EQ(r.dm.dmFormName[0], 0);

    r = Defaults();
    r.dm.dmPaperSize = 300;
    EXPECT_EQ(render::ValidatePaperSize(printer_, &r), 0);
    EXPECT_EQ(Wide(r.dm.dmFormName), u"My Card");
    EXPECT_EQ(r.dm.dmPaperWidth, 900);
    EXPECT_EQ(r.dm.dmPaperLength, 1300);

    r = Defaults();
    r.dm.dmFields = (r.dm.dmFields & ~DM_PAPERSIZE) | DM_FORMNAME;
    r.dm.dmPaperSize = 1;
    render::CopyWideString(r.dm.dmFormName, u"My Card", 32);
    EXPECT_EQ(render::ValidatePaperSize(printer_, &r), 0);
    EXPECT_EQ(r.dm.dmPaperSize, 300);

    // Unmarked printer forms, built-in forms and an empty name find nothing.
    for (const char16_t* name : {u"A4", u"Unmarked", u"my card", u""}) {
        r = Defaults();
        r.dm.dmFields = (r.dm.dmFields & ~DM_PAPERSIZE) | DM_FORMNAME;
        render::CopyWideString(r.dm.dmFormName, name, 32);
        // The comparison minds upper and lower case, as the third name shows. The fallback is A4
        // while the metric flag is set.
        EXPECT_EQ(render::ValidatePaperSize(printer_, &r), 2);
        EXPECT_EQ(r.dm.dmPaperSize, 9);
    }

    r = Defaults();
    r.dm.dmPaperSize = 8;  // A3: in no list
    // Set after the record was made, so Letter can come only from the check itself.
    render::SetMetricFlag(false);
    EXPECT_EQ(render::ValidatePaperSize(printer_, &r), 2);
    EXPECT_EQ(r.dm.dmPaperSize, 1);
    EXPECT_EQ(r.dm.dmPaperWidth, 2159);
    EXPECT_EQ(r.dm.dmPaperLength, 2794);
}

TEST_F(PaperCheckTest, UnreadableFormsChangeNothing) {
    SettingsRecord r = Defaults();
    r.dm.dmPaperSize = 8;
    plat::test::FailEnumForms(1);
    EXPECT_EQ(render::ValidatePaperSize(printer_, &r), 2);
    // The result is 2 as for an unknown paper, but here the code stays 8, so the result alone does
    // not say whether a default was put in.
    EXPECT_EQ(r.dm.dmPaperSize, 8);
}

TEST_F(PaperCheckTest, FormListWithNamesNeedsTheResourceLibrary) {
    AddForm(u"My Card", 3, 300, 90000, 130000);
    // The names come from the library, so asking for them without it gives no list at all, not a
    // list with empty names.
    EXPECT_FALSE(render::BuildFormList(printer_, true).has_value());
    auto plain = render::BuildFormList(printer_, false);
    ASSERT_TRUE(plain.has_value());
    ASSERT_EQ(plain->size(), 12u);
    EXPECT_EQ((*plain)[0].name[0], 0);
    EXPECT_EQ((*plain)[1].form.Size.cx, 210000);

    rendertest::InstallResourceLibrary(root_);
    auto named = render::BuildFormList(printer_, true);
    ASSERT_TRUE(named.has_value());
    ASSERT_EQ(named->size(), 12u);
    // The pName of an entry points to the name in the same entry, so the move must not leave it
    // pointing elsewhere; the loop below compares the addresses.
    const render::FormList list = std::move(*named);
    for (size_t i = 0; i < 11; ++i) {
        EXPECT_NE(list[i].name[0], 0) << i;
        EXPECT_EQ(list[i].form.pName, list[i].name);
        EXPECT_EQ(list[i].paperCode, render::kPaperTable[i].code);
    }
    EXPECT_EQ(Wide(list[1].name), u"A4");
    EXPECT_EQ(Wide(list[11].name), u"My Card");
    EXPECT_EQ(list[11].paperCode, 300);
    EXPECT_EQ(list[11].form.pName, list[11].name);
}

TEST(DeviceTables, LookupsAndFallbacks) {
    // The row lookups answer -1 for a value they do not offer, 360 dpi included. The other lookups
    // fall back to a usable value: an unlisted paper gives A4, and source 7, which MergeDevmode
    // takes unchecked, gives device code 0.
    EXPECT_EQ(render::PaperRowOf(9), 1);
    EXPECT_EQ(render::PaperRowOf(8), -1);
    EXPECT_EQ(render::ResolutionRowOf(360), -1);
    EXPECT_EQ(render::ResolutionRowOf(1200), 3);
    EXPECT_EQ(render::PaperRowOrA4(8).code, 9);
    EXPECT_EQ(render::DeviceTrayCode(14), 1);
    EXPECT_EQ(render::DeviceTrayCode(7), 0);
    EXPECT_EQ(render::ResolutionCodeOf(300), 1);
    EXPECT_EQ(render::ResolutionCodeOf(360), 3);
    EXPECT_EQ(render::ResolutionRowOfCode(9).code, 4);
    EXPECT_EQ(render::MediaRowOf(258).deviceCode, 3);
    EXPECT_EQ(render::MediaRowOf(3).code, 1);
    EXPECT_EQ(render::RotatedFeedOf(300), 0);
}

}  // namespace
