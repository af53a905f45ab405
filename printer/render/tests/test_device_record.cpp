/*
 * Checks the driver from its entry table to finished jobs. Device tests build a record from
 * altered settings, then compare the record, the GDI capability block and the engine surface with
 * expected numbers. Tests that print begin a job, write pages, end it and examine the job that
 * Check returns. The fixture's record_ and gdi_ are shared state: each rebuild replaces them, and
 * the reset tests must point record_ at the new record themselves once the old one is disabled.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <sstream>

#include "device_tables.h"
#include "driver_entry.h"
#include "page_geometry.h"
#include "render_job_fixture.h"
#include "win/error.h"
#include "win/root.h"
#include "win/testing/gdi.h"

namespace {

using rendertest::JobFixture;

TEST(DriverEntry, EnableDriverChecksTheEngineAndFillsTheTable) {
    mfptest::TempRoot root;
    DRVENABLEDATA data{};
    // The version lies one below the lowest accepted here, 0x20000, and the next call's 11 bytes
    // are too few for the structure. Each refusal sets its own error code.
    EXPECT_FALSE(render::EnableDriver(0x1FFFF, sizeof data, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_DRIVER_LEVEL));
    EXPECT_FALSE(render::EnableDriver(0x20000, 11, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    ASSERT_TRUE(render::EnableDriver(0x20000, sizeof data, &data));
    EXPECT_EQ(data.iDriverVersion, 0x20000u);
    ASSERT_EQ(data.c, 31u);
    // The table's order is checked as well as its contents. It is not sorted by index, so moving
    // an entry fails here even if each function is still present.
    const ULONG order[] = {8, 0, 7, 1, 2, 3, 4, 31, 14, 16, 15, 12, 13, 18, 20, 19,
                           70, 71, 68, 74, 17, 37, 23, 32, 33, 35, 34, 57, 58, 75, 24};
    for (ULONG i = 0; i < 31; ++i) {
        EXPECT_EQ(data.pdrvfn[i].iFunc, order[i]) << i;
        EXPECT_NE(data.pdrvfn[i].pfn, nullptr);
    }
    // Enabling the driver also writes this version file, so it can be read only after the
    // successful call. The temporary root has to exist before that call.
    std::ifstream version(root.c() / "windows/system32/DV47KxSM.dat");
    std::stringstream text;
    text << version.rdbuf();
    EXPECT_NE(text.str().find("[Printer Information]"), std::string::npos);
    EXPECT_NE(text.str().find("DriverVersion=1.0.0.1"), std::string::npos);
}

TEST(DriverEntry, QueryDriverInfo) {
    DWORD value = 0, needed = 0;
    EXPECT_TRUE(render::QueryDriverInfo(DRVQUERY_USERMODE, &value, 4, &needed));
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(needed, 4u);
    EXPECT_FALSE(render::QueryDriverInfo(DRVQUERY_USERMODE, &value, 3, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // A null buffer gives the same error as a short one, even with a sufficient size; an unknown
    // query mode gives a different one.
    EXPECT_FALSE(render::QueryDriverInfo(DRVQUERY_USERMODE, nullptr, 4, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_FALSE(render::QueryDriverInfo(2, &value, 4, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(DriverEntry, TheLibraryExportsItsEntries) {
    mfptest::TempRoot root;
    void* lib = dlopen((mfptest::BinDir() / "libDV47K2DR.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"DllEntryPoint", "DrvQueryDriverInfo", "DrvEnableDriver", "DrvDisableDriver"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // The entry is called through its exported C name. Neither the pointer nor the table it fills
    // may be used after dlclose.
    auto enable = reinterpret_cast<BOOL (*)(ULONG, ULONG, DRVENABLEDATA*)>(dlsym(lib, "DrvEnableDriver"));
    DRVENABLEDATA data{};
    EXPECT_TRUE(enable(0x20000, sizeof data, &data));
    EXPECT_EQ(data.c, 31u);
    dlclose(lib);
}

class DeviceRecordTest : public JobFixture {
protected:
    // Ends the current record before building the next, so a reference taken from R() earlier must
    // not be used afterwards. Pass false for surface when only the record and the capability block
    // are examined.
    void Rebuild(const std::function<void(render::SettingsRecord&)>& change, bool surface = true) {
        EndRecord();
        Build(Settings(change), surface);
    }
    render::DeviceRecord& R() { return *render::RecordOf(record_); }
};

TEST_F(DeviceRecordTest, GeometryOfPapersByResolution) {
    const struct {
        SHORT paper;
        SHORT dpi;
        LONG printW, printH, physW, physH;
    } cases[] = {
        {9, 600, 4672, 6752, 4960, 7015},   {9, 300, 2336, 3360, 2480, 3507}, {9, 1200, 9376, 13504, 9921, 14031},
        {1, 300, 2400, 3168, 2550, 3300},   {1, 600, 4832, 6336, 5100, 6600}, {5, 600, 4832, 8128, 5100, 8400},
        {20, 600, 2208, 5440, 2475, 5700},  {43, 600, 2080, 3232, 2362, 3496},
    };
    for (const auto& c : cases) {
        for (SHORT orientation : {1, 2}) {
            Rebuild(
                [&](render::SettingsRecord& s) {
                    s.dm.dmPaperSize = c.paper;
                    s.dm.dmPrintQuality = s.dm.dmYResolution = c.dpi;
                    s.dm.dmOrientation = orientation;
                },
                false);
            // A4 at 600 dpi leaves (4960 - 4672) / 2 = 144 pixels as the horizontal offset. These
            // values are the same for both orientations; only the block handed to GDI exchanges
            // width and height.
            const auto& r = R();
            // The record keeps the portrait geometry until the bands are sized.
            EXPECT_EQ(r.geometry.printableWidth, c.printW) << c.paper << "@" << c.dpi;
            EXPECT_EQ(r.geometry.printableHeight, c.printH) << c.paper << "@" << c.dpi;
            EXPECT_EQ(r.geometry.physicalWidth, c.physW) << c.paper << "@" << c.dpi;
            EXPECT_EQ(r.geometry.physicalHeight, c.physH) << c.paper << "@" << c.dpi;
            EXPECT_EQ(r.geometry.offsetX, (c.physW - c.printW) / 2);
            const bool land = orientation == 2;
            EXPECT_EQ(gdi_.ulHorzRes, static_cast<ULONG>(land ? c.printH : c.printW));
            EXPECT_EQ(gdi_.ulVertRes, static_cast<ULONG>(land ? c.printW : c.printH));
            EXPECT_EQ(gdi_.szlPhysSize.cx, land ? c.physH : c.physW);
            EXPECT_EQ(gdi_.ulLogPixelsX, static_cast<ULONG>(c.dpi));
            // The aspect stops at 600 while the logical resolution still reports 1200.
            EXPECT_EQ(gdi_.ulAspectX, static_cast<ULONG>(c.dpi == 1200 ? 600 : c.dpi));
            // The width in millimetres is cut, not rounded: 4672 * 25.4 / 600 = 197.78 gives 197.
            EXPECT_EQ(gdi_.ulHorzSize, static_cast<ULONG>(gdi_.ulHorzRes * 25.4 / c.dpi));
        }
    }
}

TEST_F(DeviceRecordTest, CapabilityBlocks) {
    const struct {
        LONG density;
        LONG gamma;
    } gammas[] = {{1, 5000}, {4, 12000}, {7, 25000}, {9, 10000}, {0, 10000}};
    // Densities 9 and 0 get the neutral gamma 10000, which stands for 1.0.
    for (const auto& g : gammas) {
        Rebuild([&](render::SettingsRecord& s) { s.priv.Density = g.density; }, false);
        EXPECT_EQ(gdi_.ciDevice.RedGamma, g.gamma) << g.density;
        EXPECT_EQ(gdi_.ciDevice.BlueGamma, g.gamma) << g.density;
    }
    EXPECT_EQ(gdi_.ulVersion, 0x500u);
    EXPECT_EQ(gdi_.ulTechnology, DT_RASPRINTER);
    EXPECT_EQ(gdi_.ulHTPatternSize, HT_PATSIZE_USER);
    ASSERT_NE(gdi_.pHTPatA, nullptr);
    // Cells hold 256 minus the threshold, so threshold 6 is stored as 250 and the lowest, 1, as
    // 255.
    EXPECT_EQ(gdi_.pHTPatA[0], 256 - 6);         // 600-dpi row 0 cell 0
    EXPECT_EQ(gdi_.pHTPatA[3 * 16 + 4], 255);    // threshold 1
    EXPECT_EQ(gdi_.pHTPatA[8 * 16], 256 - 7);    // row 8 starts with row 0's second half
    EXPECT_EQ(gdi_.denStyleStep, 24);

    Rebuild([](render::SettingsRecord& s) { s.dm.dmPrintQuality = s.dm.dmYResolution = 300; }, false);
    EXPECT_EQ(gdi_.ulHTPatternSize, 5u);
    EXPECT_EQ(R().ditherWidth, 6u);
    const auto palette = plat::QueryPalette(R().palette);
    ASSERT_TRUE(palette.exists);
    ASSERT_EQ(palette.count, 2u);
    // Entry 0 is black and entry 1 white, so a set bit on the surface is a white pixel.
    EXPECT_EQ(palette.entries[0], 0x000000u);
    EXPECT_EQ(palette.entries[1], 0xFFFFFFu);
}

TEST_F(DeviceRecordTest, JobValuesFromTheSettings) {
    const struct {
        SHORT copies;
        DWORD expected;
    } copies[] = {{150, 99}, {0, 0}, {5, 5}};
    // Copies are capped at 99, but 0 is passed on unchanged and not raised to 1.
    for (const auto& c : copies) {
        Rebuild([&](render::SettingsRecord& s) { s.dm.dmCopies = c.copies; }, false);
        EXPECT_EQ(R().copies, c.expected);
    }
    Rebuild([](render::SettingsRecord& s) {
        s.dm.dmDefaultSource = 7;
        s.dm.dmMediaType = 258;
        s.dm.dmScale = 50;
        // A negative page order falls back to 1.
        s.priv.NupOrder = -3;
        render::CopyWideString(s.priv.Watermark.Name, u"Draft", 32);
    }, false);
    EXPECT_EQ(R().deviceTray, 0);
    EXPECT_EQ(R().deviceMedia, 3);
    EXPECT_EQ(R().nupOrder, 1u);
    EXPECT_TRUE(R().flags & render::kFlagScaleDown);
    EXPECT_TRUE(R().flags & render::kFlagWatermark);
}

TEST_F(DeviceRecordTest, OneBandWhenTheWholePageFitsElseBandsWithinTheLimit) {
    Rebuild({});
    auto& r = R();
    EXPECT_TRUE(r.flags & render::kFlagOneBand);
    EXPECT_EQ(r.bandLayout, 0x1010011u);
    EXPECT_EQ(r.bandHeight, 6752u);
    EXPECT_EQ(r.bandWidth, 4672u);
    // A block holds as many whole lines as fit in 0x80000 bytes: 4672 pixels take 584 bytes, and
    // 524288 / 584 gives 897. A single band covers the page exactly and need not be a multiple of
    // this.
    EXPECT_EQ(r.linesPerBlock, 897u);
    EXPECT_EQ(r.oneBand, 1u);
    const auto surface = plat::QuerySurface(r.deviceSurface);
    EXPECT_TRUE(surface.device);
    EXPECT_FALSE(surface.banding);
    EXPECT_EQ(surface.hooks, 0x385FFu);
    EXPECT_EQ(surface.associatedDevice, reinterpret_cast<HDEV>(0x5000));

    // Legal at 1200 dpi is larger than one band may be.
    const struct {
        const char* avail;
        DWORD limit;
    } memory[] = {{"67108864", 0xFF0000}, {"6291456", 4 * 1024 * 1024}};
    for (const auto& m : memory) {
        // The memory setting must be in place before the rebuild, since bands are sized while the
        // surface is made.
        ASSERT_TRUE(plat::SetRootSetting("memory.avail", m.avail));
        Rebuild([](render::SettingsRecord& s) {
            s.dm.dmPaperSize = 5;
            s.dm.dmPrintQuality = s.dm.dmYResolution = 1200;
        });
        auto& big = R();
        EXPECT_FALSE(big.flags & render::kFlagOneBand);
        EXPECT_EQ(render::BandBufferLimit(big), m.limit);
        EXPECT_EQ(big.oneBand, 0u);
        EXPECT_EQ(big.linesPerBlock, 0x80000u / 1208);
        // Split bands hold whole blocks. At 1208 bytes a line a block has 434 lines, so the 4 MB
        // limit leaves room for at most eight blocks, 3472 lines or 4194176 bytes.
        EXPECT_EQ(big.bandHeight % big.linesPerBlock, 0u);
        EXPECT_LE(big.bandBytesPerLine * big.bandHeight, m.limit);
        EXPECT_EQ(big.bufferSize, big.bandBytesPerLine * big.bandHeight + 8000);
        EXPECT_TRUE(plat::QuerySurface(big.deviceSurface).banding);
    }
}

TEST_F(DeviceRecordTest, LandscapeUsesTurnedBands) {
    Rebuild([](render::SettingsRecord& s) { s.dm.dmOrientation = 2; });
    auto& r = R();
    EXPECT_EQ(r.bandLayout, 0x1010022u);
    EXPECT_EQ(r.geometry.printableWidth, 6752);  // exchanged to the landscape page
    EXPECT_EQ(r.bandHeight, 4672u);
    // A multiple of 32 pixels keeps each one-bit band line a whole number of 32-bit words.
    EXPECT_EQ(r.bandWidth % 32, 0u);
    EXPECT_EQ(r.rotationBuffer.size(), render::kRotationBufferSize);
    ASSERT_TRUE(render::BeginJob(&r));
    WritePage(r);
    ASSERT_TRUE(render::EndJob(&r));
    const auto job = Check();
    ASSERT_EQ(job.pages.size(), 1u);
    // The page leaves in portrait form although it was drawn in landscape; the bands are turned on
    // the way out.
    EXPECT_EQ(job.pages[0].rasterWidth, 4672);
    EXPECT_EQ(job.pages[0].rasterHeight, 6752);
}

TEST_F(DeviceRecordTest, ResetCarriesTheOpenJob) {
    Rebuild({});
    DHPDEV first = record_;
    auto& a = R();
    ASSERT_TRUE(render::BeginJob(&a));
    // The test sets the open flag and the page count itself, because it calls the job functions
    // directly. The reset has to carry both over.
    a.flags |= render::kFlagJobOpen;
    WritePage(a);
    a.pagesStarted = 1;

    GDIINFO gdi{};
    DEVINFO dev{};
    render::SettingsRecord s = Settings();
    DHPDEV second = render::EnablePDEV(&s.dm, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev, s.dm.dmDeviceName, printer_);
    ASSERT_NE(second, nullptr);
    // Both records must exist here, as the job passes from the first to the second. Only then is
    // the old one given up, surface first, and from that point the reference a is dead.
    ASSERT_TRUE(render::ResetPDEV(first, second));
    render::DisableSurface(first);
    render::DisablePDEV(first);
    record_ = second;
    render::CompletePDEV(second, reinterpret_cast<HDEV>(0x5000));
    ASSERT_NE(render::EnableSurface(second), nullptr);
    auto& b = R();
    EXPECT_TRUE(b.flags & render::kFlagJobOpen);
    EXPECT_TRUE(b.flags & render::kFlagPrologue);
    EXPECT_EQ(b.sidesOutput, 1u);
    EXPECT_EQ(b.pagesStarted, 1u);
    ASSERT_NE(b.output, nullptr);
    WritePage(b);
    ASSERT_TRUE(render::EndJob(&b));
    const auto job = Check();
    ASSERT_EQ(job.pages.size(), 2u);
    // Numbering continues over the reset, so both pages belong to one job.
    EXPECT_EQ(job.pages[1].pageNumber, 2);
}

TEST_F(DeviceRecordTest, ResetToAnotherPaperInDuplexAddsABlankBackSide) {
    Rebuild([](render::SettingsRecord& s) { s.dm.dmDuplex = 2; });
    DHPDEV first = record_;
    auto& a = R();
    ASSERT_TRUE(render::BeginJob(&a));
    a.flags |= render::kFlagJobOpen;
    WritePage(a);
    a.pagesStarted = 1;
    render::SettingsRecord s = Settings([](render::SettingsRecord& x) {
        x.dm.dmDuplex = 2;
        x.dm.dmPaperSize = 1;
    });
    GDIINFO gdi{};
    DEVINFO dev{};
    DHPDEV second = render::EnablePDEV(&s.dm, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev, s.dm.dmDeviceName, printer_);
    // One side of a duplex sheet is written and the paper changes, so the reset completes the
    // sheet with a blank back. That is why the count rises from 1 to 2 without another WritePage.
    ASSERT_TRUE(render::ResetPDEV(first, second));
    render::DisableSurface(first);
    render::DisablePDEV(first);
    record_ = second;
    auto& b = R();
    EXPECT_EQ(b.pagesStarted, 2u);
    ASSERT_TRUE(render::EndJob(&b));
    const auto job = Check();
    ASSERT_EQ(job.pages.size(), 2u);
    EXPECT_EQ(job.pages[1].decodedBlack, 0u);
    EXPECT_EQ(job.pages[1].paperCode, 1);  // the back of the A4 sheet: written with the old record
}

TEST_F(DeviceRecordTest, ValidateDeviceRefusesDamagedRecordsAndNotesAborts) {
    Rebuild({});
    auto& r = R();
    SURFOBJ* so = EngLockSurface(r.deviceSurface);
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(render::ValidateDevice(so), &r);
    EXPECT_EQ(r.lastSurface, so);
    r.endSignature ^= 1;
    EXPECT_EQ(render::ValidateDevice(so), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(render::EnableSurface(record_), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A second flip restores the signature, so the next refusal can come only from the abort.
    r.endSignature ^= 1;
    plat::test::SetEngineAbort(reinterpret_cast<HDEV>(0x5000), true);
    EXPECT_EQ(render::ValidateDevice(so), nullptr);
    EXPECT_TRUE(r.flags & render::kFlagAborted);
    plat::test::SetEngineAbort(reinterpret_cast<HDEV>(0x5000), false);
    // The job stays aborted.
    EXPECT_EQ(render::ValidateDevice(so), nullptr);
    // CheckedRecord still finds the record of an aborted job, while ValidateDevice keeps refusing
    // it.
    EXPECT_EQ(render::CheckedRecord(so), &r);
    EngUnlockSurface(so);
}

TEST(HostFlags, ByWindowClassName) {
    const struct {
        const char* name;
        int flags;
    } cases[] = {{"Illustrator", 1}, {"ILLUSTRATOR 9.0", 1}, {"illustrato", 0}, {"VWClass500", 3},
                 {"PhotoShop", 2},   {"photoshopX", 2},      {"XLMAIN", 4},     {"xlmain", 4},
                 {"XLMAINx", 0},     {"Notepad", 0},         {"", 0}};
    // Case is ignored. Illustrator and PhotoShop match as prefixes, so "ILLUSTRATOR 9.0" counts
    // but "illustrato", one letter short, does not. XLMAIN must be the whole name: "XLMAINx" gives
    // 0.
    for (const auto& c : cases) EXPECT_EQ(render::HostFlagsOfClass(c.name), c.flags) << c.name;
}

}  // namespace
