// printblank: writes a blank job through the rendering library to a printer
// queue (made on the port USB001 when it does not exist yet).
//
//   printblank [queue name] [--pages N]   default queue name "MFP Printer", one page
//   printblank [queue name] --status      prints the queue's status flags and ends
//
// The queue's port USB001 is the device endpoint usbprint0. The job goes
// through the root's spooler service; printblank lists the queue and its job
// and waits (up to 60 s) until the job has left the queue, so that with the
// simulated device serving the root "mfpsim ctl printed" then shows what the
// printer decoded. A job that the spooler keeps reporting in error for 5 s
// (the port refuses it; the spooler keeps retrying) ends printblank with exit
// status 1.
// On a direct queue the port's refusal already fails the job's writes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "pdev.h"
#include "settings_record.h"
#include "stream_writer.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/spooler.h"

namespace {

// The queue's jobs as the spooler lists them.
std::vector<JOB_INFO_1W> Jobs(HANDLE printer, std::vector<BYTE>& buffer) {
    DWORD needed = 0, count = 0;
    buffer.assign(4096, 0);
    if (!EnumJobsW(printer, 0, 64, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count)) return {};
    const auto* jobs = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
    return std::vector<JOB_INFO_1W>(jobs, jobs + count);
}

// Prints the queue and its jobs, then waits until the queue is empty or the
// job `jobId` stays in error.
bool ShowQueueUntilEmpty(std::u16string name, DWORD jobId) {
    HANDLE printer = nullptr;
    if (!OpenPrinterW(name.data(), &printer, nullptr)) return false;
    std::vector<BYTE> info(4096);
    DWORD needed = 0;
    if (GetPrinterW(printer, 2, info.data(), static_cast<DWORD>(info.size()), &needed)) {
        const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
        std::printf("printblank: queue \"%s\" on %s, attributes 0x%x, %u job(s)\n", plat::WideToUtf8(name).c_str(),
                    plat::WideToUtf8(p->pPortName).c_str(), p->Attributes, p->cJobs);
    }
    std::vector<BYTE> buffer;
    for (const auto& job : Jobs(printer, buffer))
        std::printf("printblank: job %u \"%s\" %s, %u page(s), status 0x%x\n", job.JobId,
                    plat::WideToUtf8(job.pDocument).c_str(), plat::WideToUtf8(job.pDatatype).c_str(), job.TotalPages,
                    job.Status);
    // The spooler retries a job its port refused; a port that is busy or off
    // for a moment lets the job through on a later try, so only a job that
    // stays in error for kErrorPolls in a row ends the wait.
    constexpr int kErrorPolls = 100;  // 5 s
    bool empty = false, error = false;
    int errorPolls = 0;
    for (int i = 0; i < 1200 && !error; ++i) {
        const auto jobs = Jobs(printer, buffer);
        if ((empty = jobs.empty())) break;
        bool inError = false;
        for (const auto& job : jobs) inError = inError || (job.JobId == jobId && (job.Status & JOB_STATUS_ERROR) != 0);
        errorPolls = inError ? errorPolls + 1 : 0;
        error = errorPolls >= kErrorPolls;
        if (!error) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (error)
        std::fprintf(stderr,
                     "printblank: job %u is in error: the printer's port refuses its data "
                     "(the spooler keeps the job and retries it)\n",
                     jobId);
    else
        std::printf(empty ? "printblank: the queue is empty, the job reached the port\n"
                          : "printblank: the job is still in the queue\n");
    ClosePrinter(printer);
    return empty;
}

// "PAPER_OUT|TONER_LOW" for the queue's status flags; "none" for 0.
std::string StatusNames(DWORD status) {
    static const struct {
        DWORD flag;
        const char* name;
    } kFlags[] = {{PRINTER_STATUS_PAUSED, "PAUSED"},         {PRINTER_STATUS_ERROR, "ERROR"},
                  {PRINTER_STATUS_PAPER_JAM, "PAPER_JAM"},   {PRINTER_STATUS_PAPER_OUT, "PAPER_OUT"},
                  {PRINTER_STATUS_PAPER_PROBLEM, "PAPER_PROBLEM"}, {PRINTER_STATUS_OFFLINE, "OFFLINE"},
                  {PRINTER_STATUS_BUSY, "BUSY"},             {PRINTER_STATUS_PRINTING, "PRINTING"},
                  {PRINTER_STATUS_WARMING_UP, "WARMING_UP"}, {PRINTER_STATUS_TONER_LOW, "TONER_LOW"},
                  {PRINTER_STATUS_USER_INTERVENTION, "USER_INTERVENTION"},
                  {PRINTER_STATUS_DOOR_OPEN, "DOOR_OPEN"}};
    std::string names;
    for (const auto& f : kFlags) {
        if ((status & f.flag) == 0) continue;
        if (!names.empty()) names += "|";
        names += f.name;
        status &= ~f.flag;
    }
    if (status != 0) {
        if (!names.empty()) names += '|';
        names += std::to_string(status);
    }
    return names.empty() ? "none" : names;
}

int ShowStatus(std::u16string name) {
    HANDLE printer = nullptr;
    std::vector<BYTE> info(4096);
    DWORD needed = 0;
    if (!OpenPrinterW(name.data(), &printer, nullptr) ||
        !GetPrinterW(printer, 2, info.data(), static_cast<DWORD>(info.size()), &needed)) {
        std::fprintf(stderr, "printblank: cannot read the queue \"%s\" (error %u)\n", plat::WideToUtf8(name).c_str(),
                     GetLastError());
        if (printer != nullptr) ClosePrinter(printer);
        return 1;
    }
    const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    std::printf("printblank: queue \"%s\" status 0x%08x (%s), %u job(s)\n", plat::WideToUtf8(name).c_str(), p->Status,
                StatusNames(p->Status).c_str(), p->cJobs);
    ClosePrinter(printer);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string queue = "MFP Printer";
    int pages = 1;
    bool status = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--status") {
            status = true;
        } else if (arg == "--pages" && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || n < 1 || n > 999) {
                std::fprintf(stderr, "printblank: --pages takes a number from 1 to 999\n");
                return 2;
            }
            pages = static_cast<int>(n);
        } else {
            queue = arg;
        }
    }
    std::u16string name = plat::Utf8ToWide(queue);
    if (status) return ShowStatus(name);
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
    std::u16string document = u"printblank";
    DOC_INFO_1W doc{document.data(), nullptr, nullptr};
    const DWORD jobId = h != nullptr ? StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc)) : 0;
    bool ok = jobId != 0;
    if (ok) {
        render::DeviceRecord& r = *render::RecordOf(h);
        ok = render::BeginJob(&r) == TRUE;
        if (ok) {
            for (int page = 0; ok && page < pages; ++page) {
                ++r.sidesOutput;
                ok = StartPagePrinter(printer) && render::WriteBlankPage(&r) == TRUE && EndPagePrinter(printer);
            }
            ok = render::EndJob(&r) == TRUE && ok;
        }
    }
    if (h != nullptr) render::DisablePDEV(h);
    if (ok) {
        ok = EndDocPrinter(printer) == TRUE;
    } else {
        AbortPrinter(printer);
    }
    ClosePrinter(printer);
    if (!ok) {
        std::fprintf(stderr, "printblank: the job could not be written (error %u)\n", GetLastError());
        return 1;
    }
    std::printf("printblank: wrote a blank %d-page job to \"%s\"\n", pages, plat::WideToUtf8(name).c_str());
    return ShowQueueUntilEmpty(name, jobId) ? 0 : 1;
}
