/*
 * Brings the shared job state to its starting values for a new document and announces the job in
 * the exchange file. The order matters: the Windows family chooses the system folder, the folder
 * gives the exchange file's path, and only then can keys be read or written. The port kind and the
 * query handshake then decide whether data streams at once, whether the status is read first and
 * whether the printer name is published.
 */
#include "job_start.h"

#include <cctype>
#include <cstring>

#include "exchange_file.h"
#include "job_state.h"
#include "status_link.h"
#include "status_window.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/handles.h"
#include "win/paths.h"
#include "win/profile.h"
#include "win/system.h"

namespace langmon {

namespace {

constexpr BYTE kPageEndMarker[9] = {0x1B, 0xFF, 0x2D, 0x31, 0x32, 0x33, 0x34, 0x35, 0x58};

bool SameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A null name becomes an empty view, so a document without a name is stored as empty text.
std::u16string_view Wide(LPCWSTR s) { return s != nullptr ? std::u16string_view(s) : std::u16string_view(); }

// Step 12: the printer name in the family's hex form, then read back until
// the status monitor can see it, for at most the bound: a file that cannot
// be written delays the job, it does not stop printing.
void PublishPrinterName(LPCWSTR printerName) {
    JobState& job = Job();
    // On Windows 9x the pointer really addresses 8-bit text, hence the cast back to bytes.
    const std::string hex = job.ntFamily ? PrinterNameHexNt(Wide(printerName))
                                         : PrinterNameHex9x(reinterpret_cast<const char*>(printerName));
    WriteExchangeKey(statuslink::kPrinterSection, "PrinterName", hex);
    const DWORD start = GetTickCount();
    // The 2048-byte read holds the longest hex form with its terminator, so a long name still
    // compares equal. With a batch open on this thread the kept value would be returned at once
    // and the file not tested.
    while (!SameNoCase(ReadExchangeKey(statuslink::kPrinterSection, "PrinterName", "", 2048), hex)) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is
        // 0x200, or 512 ms.
        if (GetTickCount() - start >= kPrinterNameReadBackMs) break;
        Sleep(10);
    }
}

}  // namespace

bool NtFamily() {
    OSVERSIONINFOA info{};
    // GetVersionExA needs the size set beforehand. Its result is not checked: if it fails, the
    // zeroed version counts as the NT family.
    info.dwOSVersionInfoSize = sizeof info;
    GetVersionExA(&info);
    return !(info.dwMajorVersion == 4 && (info.dwMinorVersion == 10 || info.dwMinorVersion == 90));
}

PortKind PortKindOf(LPCWSTR portName) {
    if (portName == nullptr) return PortKind::PassThrough;
    const auto* bytes = reinterpret_cast<const unsigned char*>(portName);
    char first[3] = {};
    // UTF-16 "LPT1" begins 4C 00 and the 8-bit name 4C 50, so the second byte tells them apart. An
    // empty name takes the other branch and ends at its first zero unit.
    if (bytes[0] != 0 && bytes[1] != 0) {
        // 8-bit: stop at the name's end, never past it.
        for (int i = 0; i < 3; ++i) {
            if (bytes[i] == 0) return PortKind::PassThrough;
            first[i] = static_cast<char>(std::toupper(bytes[i]));
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            // Units above 0x7F are refused before toupper, whose argument must fit an unsigned
            // char.
            if (portName[i] == 0 || portName[i] > 0x7F) return PortKind::PassThrough;
            first[i] = static_cast<char>(std::toupper(static_cast<int>(portName[i])));
        }
    }
    if (std::memcmp(first, "LPT", 3) == 0) return PortKind::Lpt;
    if (std::memcmp(first, "USB", 3) == 0) return PortKind::Usb;
    return PortKind::PassThrough;
}

// `port` and `docInfo` must not be null, as both are dereferenced unchecked; a null document name
// is accepted.
void RunJobStart(PORT_RECORD* port, LPCWSTR printerName, DWORD jobId, DWORD level, const DOC_INFO_2W* docInfo) {
    JobState& job = Job();
    // 1-4: family, paths and the status monitor's command line.
    job.stop = false;
    job.ntFamily = NtFamily();
    job.streaming = true;
    char windows[256] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string system = std::string(windows) + (job.ntFamily ? "\\system32" : "\\system");
    job.statusMonitorCommand = StatusMonitorCommandLine(system, statuslink::LaunchToken());
    job.exchangeFile = system + "\\" + statuslink::kExchangeFileName;

    // 5: the temp file the previous job may have left.
    job.currentState = 0;
    job.tempFile = std::string(windows) + "\\temp\\DV47K2temp.dat";
    // Closed before the deletion below, since an open handle can keep Windows from deleting the
    // file. Both null and INVALID_HANDLE_VALUE mean there is none.
    if (job.tempFileHandle != nullptr && job.tempFileHandle != INVALID_HANDLE_VALUE) CloseHandle(job.tempFileHandle);
    job.tempFileHandle = nullptr;
    DeleteFileA(job.tempFile.c_str());

    // 6-7: port kind, packet tracking, the job's id and document name.
    job.portKind = PortKindOf(port->portName);
    job.lastPacket = 0;
    job.pauseFlag = false;
    job.raster = false;
    job.rasterCount = 0;
    job.partialCount = 0;
    job.pauseStart = 0;
    job.pauseLength = 0;
    job.statusCounter = 0;
    job.lastPoll = GetTickCount();
    job.jobId = jobId;
    std::u16string_view name = Wide(docInfo->pDocName);
    // At most 511 units are kept, leaving one of the 512 for a terminator.
    job.documentName.assign(name.substr(0, kDocumentNameUnits - 1));

    // 8: the job in the exchange file.
    const char* jobSection = statuslink::kJobSection;
    WriteExchangeNumber(jobSection, "JobID", jobId);
    WriteExchangeNumber(jobSection, "dwLevel", level);
    WriteExchangeNumber(jobSection, "PageNo", 0);
    WriteExchangeNumber(statuslink::kPrinterStatusSection, "ErrorPageNo", 0);
    WriteExchangeKey(jobSection, "wDocName", DocumentNameHex(job.documentName));

    // 9-10: the page-end marker and the status monitor's query handshake.
    std::memcpy(job.pageEndMarker.data(), kPageEndMarker, sizeof kPageEndMarker);
    // Needs the exchange file's path, set above. A missing key reads as 0.
    job.queryMode = ReadExchangeInt(jobSection, "QueryJob", 0) == statuslink::QueryJobHandshake;
    if (job.queryMode) {
        // Replaces the request with the taken mark, which also tells the status monitor that its
        // query job has arrived.
        WriteExchangeNumber(jobSection, "QueryJob", statuslink::kQueryJobTaken);
        job.streaming = false;
    }

    // 11-13.
    job.hold = true;
    job.queryDone = false;
    job.emptyPolls = 0;
    job.tonerWarningShown = false;
    job.pauseFlag = false;
    job.startGate = job.portKind != PortKind::PassThrough;
    // Query jobs and pass-through ports skip this and so never spend the wait of up to two
    // seconds.
    if (job.portKind != PortKind::PassThrough && !job.queryMode) PublishPrinterName(printerName);
    WriteExchangeKey(jobSection, "LMRun", "1");

    // 14.
    ResetStateTable(job.states);
}

}  // namespace langmon
