// printblank: writes a blank one-page job through the rendering library to a
// printer queue (made on the port USB001 when it does not exist yet).
//
//   printblank [queue name]      default queue name "MFP Printer"
//
// The queue's port USB001 is the device endpoint usbprint0: with the
// simulated device serving the root, "mfpsim ctl printed" then shows what the
// printer decoded. The exit status is 0 when the port took the whole job,
// 1 when the job failed.
#include <cstdio>
#include <string>

#include "pdev.h"
#include "settings_record.h"
#include "stream_writer.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/spooler.h"

int main(int argc, char** argv) {
    std::u16string name = plat::Utf8ToWide(argc > 1 ? argv[1] : "MFP Printer");
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) {
        std::u16string port = u"USB001";
        PRINTER_INFO_2W info{};
        info.pPrinterName = name.data();
        info.pPortName = port.data();
        printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        if (printer == nullptr) {
            std::fprintf(stderr, "printblank: cannot make the queue (error %u)\n", GetLastError());
            return 1;
        }
    }
    render::SetMetricFlag(render::IsMetricCountry() != 0);
    render::SettingsRecord settings;
    render::SetDefaultDevmode(&settings, name.c_str());
    GDIINFO gdi{};
    DEVINFO dev{};
    DHPDEV h = render::EnablePDEV(&settings.dm, 0, nullptr, sizeof gdi, &gdi, sizeof dev, &dev,
                                  settings.dm.dmDeviceName, printer);
    bool ok = h != nullptr;
    DWORD error = ok ? 0 : GetLastError();
    if (ok) {
        render::DeviceRecord& r = *render::RecordOf(h);
        ok = render::BeginJob(&r) == TRUE;
        if (ok) {
            ++r.sidesOutput;
            ok = render::WriteBlankPage(&r) == TRUE;
            if (!ok) error = GetLastError();
            if (!render::EndJob(&r) && ok) {
                ok = false;
                error = GetLastError();
            }
        } else {
            error = GetLastError();
        }
        render::DisablePDEV(h);
    }
    ClosePrinter(printer);
    if (!ok) {
        std::fprintf(stderr, "printblank: the job could not be written (error %u)\n", error);
        return 1;
    }
    std::printf("printblank: wrote a blank one-page job to \"%s\"\n", plat::WideToUtf8(name).c_str());
    return 0;
}
