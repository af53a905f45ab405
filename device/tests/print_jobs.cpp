#include "print_jobs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pdev.h"
#include "settings_record.h"
#include "stream_writer.h"
#include "win/root.h"
#include "win/spooler.h"

namespace mfpsimtest {

namespace {

// One page through WriteBandData in bands of the record's band size.
bool WritePage(render::DeviceRecord& r, int page) {
    ++r.sidesOutput;
    if (!render::WritePageHeader(&r)) return false;
    const bool turned = (r.bandLayout & render::kLayoutTurned) != 0;
    DWORD width = static_cast<DWORD>(r.geometry.printableWidth);
    DWORD height = static_cast<DWORD>(r.geometry.printableHeight);
    if (turned) std::swap(width, height);
    const DWORD stride = (width + 31) / 32 * 4;
    const DWORD bandLines = turned ? r.bandWidth : r.bandHeight;
    std::vector<BYTE> rows;
    for (DWORD done = 0; done < height;) {
        const DWORD lines = std::min(bandLines, height - done);
        rows.assign(static_cast<size_t>(lines) * stride, 0);
        for (DWORD y = 0; y < lines; ++y)
            for (DWORD x = 0; x < stride; ++x)
                if (((done + y) / 8 + x + static_cast<DWORD>(page)) % 7 == 0)
                    rows[static_cast<size_t>(y) * stride + x] = static_cast<BYTE>(0xF0 >> (page % 4));
        render::Band band{width, lines, stride, rows.data(), static_cast<DWORD>(rows.size())};
        if (render::WriteBandData(&r, band) != TRUE) return false;
        done += lines;
    }
    return render::WritePageTrailer(&r) == TRUE;
}

}  // namespace

std::vector<std::uint8_t> MakePrintJob(int pages) {
    std::u16string name = u"Job Maker", port = u"c:\\jobmaker.prn";
    const auto file = plat::Root() / "c" / "jobmaker.prn";
    std::filesystem::remove(file);
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) {
        PRINTER_INFO_2W info{};
        info.pPrinterName = name.data();
        info.pPortName = port.data();
        printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        if (printer == nullptr) return {};
    }
    render::SetMetricFlag(true);
    render::SettingsRecord s;
    render::SetDefaultDevmode(&s, name.c_str());
    s.dm.dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    s.dm.dmPaperSize = DMPAPER_USER;
    s.dm.dmPaperWidth = 1000;
    s.dm.dmPaperLength = 1500;
    s.dm.dmPrintQuality = s.dm.dmYResolution = 300;
    GDIINFO gdi{};
    DEVINFO dev{};
    DHPDEV h = render::EnablePDEV(&s.dm, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev, s.dm.dmDeviceName, printer);
    bool ok = h != nullptr;
    if (ok) {
        render::DeviceRecord& r = *render::RecordOf(h);
        render::CompletePDEV(h, reinterpret_cast<HDEV>(0x5000));
        ok = render::EnableSurface(h) != nullptr && render::BeginJob(&r);
        for (int page = 1; ok && page <= pages; ++page) ok = WritePage(r, page);
        ok = render::EndJob(&r) && ok;
        render::DisableSurface(h);
        render::DisablePDEV(h);
    }
    ClosePrinter(printer);
    if (!ok) return {};
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> job((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(file);
    return job;
}

}  // namespace mfpsimtest
