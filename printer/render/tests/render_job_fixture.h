// A device record built by DrvEnablePDEV for a printer whose port is a file,
// and the stream it wrote read back by the simulated printer's checker.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "banded_page.h"
#include "pdev.h"
#include "print_stream_check.h"
#include "settings_record.h"
#include "stream_writer.h"
#include "temp_root.h"
#include "win/root.h"
#include "win/spooler.h"
#include "win/testing/spooler.h"

namespace rendertest {

class JobFixture : public ::testing::Test {
protected:
    void SetUp() override {
        render::SetMetricFlag(true);
        PRINTER_INFO_2W info{};
        std::u16string name = u"Test Printer", port = u"c:\\job.prn";
        info.pPrinterName = name.data();
        info.pPortName = port.data();
        printer_ = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(printer_, nullptr);
    }
    void TearDown() override {
        EndRecord();
        ClosePrinter(printer_);
    }

    // Gives the record built last back, with its band surfaces.
    void EndRecord() {
        if (record_ != nullptr) {
            render::DisableSurface(record_);
            render::DisablePDEV(record_);
        }
        record_ = nullptr;
    }

    // Settings: the driver's defaults changed by `change`.
    render::SettingsRecord Settings(const std::function<void(render::SettingsRecord&)>& change = {}) {
        render::SettingsRecord s;
        render::SetDefaultDevmode(&s, u"Test Printer");
        if (change) change(s);
        return s;
    }

    // Builds the device record (and, with surface, its band surfaces).
    render::DeviceRecord& Build(render::SettingsRecord settings, bool surface = true) {
        settings_ = settings;
        GDIINFO gdi{};
        DEVINFO dev{};
        record_ = render::EnablePDEV(&settings_.dm, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev,
                                     settings_.dm.dmDeviceName, printer_);
        EXPECT_NE(record_, nullptr);
        gdi_ = gdi;
        render::CompletePDEV(record_, reinterpret_cast<HDEV>(0x5000));
        if (surface) {
            EXPECT_NE(render::EnableSurface(record_), nullptr);
        }
        return *render::RecordOf(record_);
    }

    // Writes one page through WriteBandData, in bands of the record's band
    // size, each byte of the raster given by fill (default white).
    void WritePage(render::DeviceRecord& r, const std::function<BYTE(DWORD line, DWORD byte)>& fill = {}) {
        ASSERT_TRUE(WriteBandedPage(r, fill));
    }

    std::vector<BYTE> Stream() const {
        // The queue's port has every byte written so far.
        EXPECT_TRUE(plat::test::WaitForPrinterCaughtUp(printer_, 20000));
        std::ifstream in(root_.c() / "job.prn", std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
    }

    mfpsim::print::JobReport Check() const {
        auto bytes = Stream();
        auto report = mfpsim::print::CheckJob(bytes);
        EXPECT_FALSE(report.error) << report.error->rule << " at " << report.error->offset;
        EXPECT_TRUE(report.complete);
        return report;
    }

    mfptest::TempRoot root_;
    HANDLE printer_ = nullptr;
    DHPDEV record_ = nullptr;
    render::SettingsRecord settings_{};
    GDIINFO gdi_{};
};

// A job fixture whose record's band surface is locked for the driver's page
// entries; the disk fault knobs a test set are cleared after it.
class SurfaceJobFixture : public JobFixture {
protected:
    void TearDown() override {
        Release();
        JobFixture::TearDown();
        for (const char* knob : {"disk.fault.name", "disk.refuse.create", "disk.full.at.write", "disk.read.error.at"})
            plat::SetRootSetting(knob, "");
    }

    void Release() {
        if (surface_ != nullptr) EngUnlockSurface(surface_);
        surface_ = nullptr;
        EndRecord();
    }

    // A record at `dpi` with the settings `change` makes, its bands cut by
    // `bands`, and its surface locked.
    render::DeviceRecord& BuildLocked(const std::function<void(render::SettingsRecord&)>& change, int dpi,
                                      const std::function<void(render::DeviceRecord&)>& bands) {
        Release();
        auto& r = Build(Settings([&](render::SettingsRecord& s) {
            s.dm.dmPrintQuality = s.dm.dmYResolution = static_cast<SHORT>(dpi);
            if (change) change(s);
        }));
        bands(r);
        surface_ = EngLockSurface(r.deviceSurface);
        EXPECT_NE(surface_, nullptr);
        return r;
    }

    SURFOBJ* surface_ = nullptr;
};

}  // namespace rendertest
