#include "print_jobs.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "banded_page.h"
#include "pdev.h"
#include "settings_record.h"
#include "stream_writer.h"
#include "win/root.h"
#include "win/spooler.h"

namespace mfpsimtest {

namespace {

// One page through WriteBandData in bands of the record's band size, a
// stripe pattern of its own.
bool WritePage(render::DeviceRecord& r, int page) {
    return rendertest::WriteBandedPage(r, [page](DWORD line, DWORD byte) {
        return (line / 8 + byte + static_cast<DWORD>(page)) % 7 == 0 ? static_cast<BYTE>(0xF0 >> (page % 4)) : BYTE{0};
    });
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
    // The spooler may still be writing the file port when the queue is
    // closed: the job is read once it ends with its PJL end. A job cut short
    // is never returned (a part of a job repeated makes a different stream
    // on each run).
    const std::string_view end("@PJL EOJ\r\n\x1B%-12345X");
    std::vector<std::uint8_t> job;
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        std::ifstream in(file, std::ios::binary);
        job.assign(std::istreambuf_iterator<char>(in), {});
        ended = job.size() >= end.size() &&
                std::equal(end.begin(), end.end(), job.end() - static_cast<std::ptrdiff_t>(end.size()));
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::filesystem::remove(file);
    if (!ended) job.clear();
    return job;
}

}  // namespace mfpsimtest
