/*
 * Carries out the monitor's service interfaces with Windows calls. Each spooler method opens the
 * printer by name, does one task and closes it again, so no handle outlives a call and a deleted
 * printer simply fails to open. Lists and records are fetched in two calls, first for the size and
 * then for the data, and their strings are copied out before the buffer goes. Failures come back
 * as nullopt or false, which keeps them apart from an empty result.
 */
#include "system_services.h"

#include <chrono>
#include <thread>
#include <vector>

#include "win/error.h"
#include "win/gdi_dc.h"
#include "win/paths.h"
#include "win/profile.h"
#include "win/spooler.h"
#include "win/system.h"

namespace statmon {

namespace {

// An open printer handle, closed at the end of its scope.
class Printer {
public:
    Printer(const std::u16string& name, DWORD access) {
        // OpenPrinterW takes a pointer to non-const text, hence the copy.
        std::u16string copy = name;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        // Access 0 passes no defaults and so asks for the spooler's default access. A failed open
        // leaves a null handle, which the destructor skips and callers test through get().
        if (!OpenPrinterW(copy.data(), &handle_, access != 0 ? &defaults : nullptr)) handle_ = nullptr;
    }
    ~Printer() {
        if (handle_ != nullptr) ClosePrinter(handle_);
    }
    // A copy would close the same handle twice.
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
};

// A string cannot be built from a null pointer, so a null field becomes empty text.
std::u16string Text(LPCWSTR text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

}  // namespace

bool NtFamily() {
    OSVERSIONINFOA info{};
    // GetVersionExA needs the structure's size filled in beforehand.
    info.dwOSVersionInfoSize = sizeof info;
    GetVersionExA(&info);
    // The minor version must be checked too, because NT 4.0 also reports major version 4.
    return !(info.dwMajorVersion == 4 && (info.dwMinorVersion == 10 || info.dwMinorVersion == 90));
}

std::string ExchangeFilePath(bool ntFamily) {
    char windows[256] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    // A full path is needed: the profile functions look for a bare file name in the Windows
    // folder.
    return std::string(windows) + (ntFamily ? "\\system32\\" : "\\system\\") + "RT552CSM.DAT";
}

std::string ProfileExchangeFile::Read(const char* section, const char* key, const char* defaultValue, DWORD size) {
    std::vector<char> text(size, '\0');
    // The size includes the terminator but the returned count does not, so a size of 16 yields at
    // most 15 characters.
    const DWORD n = GetPrivateProfileStringA(section, key, defaultValue, text.data(), size, path_.c_str());
    return std::string(text.data(), n);
}

int ProfileExchangeFile::ReadInt(const char* section, const char* key, int defaultValue) {
    // The call returns an unsigned number; the cast brings a negative default such as -1 back
    // unchanged.
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, path_.c_str()));
}

void ProfileExchangeFile::Write(const char* section, const char* key, const std::string& value) {
    // An empty value is still a non-null pointer, so it stores an empty entry; a null one would
    // delete the key.
    WritePrivateProfileStringA(section, key, value.c_str(), path_.c_str());
}

void ProfileExchangeFile::WriteKeys(const std::vector<Key>& keys) {
    std::vector<plat::ProfileKeyA> all;
    all.reserve(keys.size());
    // The entries only point into keys, which outlives the call below.
    for (const Key& k : keys) all.push_back({k.section, k.key, k.value.c_str()});
    plat::WritePrivateProfileKeysA(all, path_.c_str());
}

std::optional<std::vector<std::u16string>> SystemSpooler::LocalPrinters() {
    // The size first: a fixed buffer would fail with many printers.
    DWORD needed = 0, returned = 0;
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &returned)) {
        // Too small a buffer is the expected answer to the size request; any other error is a real
        // failure.
        if (GetLastError() != static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) return std::nullopt;
    }
    std::vector<std::u16string> names;
    // No printers is a valid answer: an empty list, not nullopt.
    if (needed == 0) return names;
    std::vector<BYTE> buffer(needed);
    // The list may have grown since the size was read; the call then fails and the result is
    // nullopt.
    if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 5, buffer.data(), needed, &needed, &returned)) return std::nullopt;
    const auto* records = reinterpret_cast<const PRINTER_INFO_5W*>(buffer.data());
    // The names lie in the same buffer as the records, so they are copied before it is freed.
    for (DWORD i = 0; i < returned; ++i) names.push_back(Text(records[i].pPrinterName));
    return names;
}

std::optional<QueueInfo> SystemSpooler::Queue(const std::u16string& printer) {
    Printer handle(printer, 0);
    if (handle.get() == nullptr) return std::nullopt;
    DWORD needed = 0;
    // Expected to fail for want of a buffer, so only the size it reports is used.
    GetPrinterW(handle.get(), 2, nullptr, 0, &needed);
    if (needed == 0) return std::nullopt;
    std::vector<BYTE> buffer(needed);
    if (!GetPrinterW(handle.get(), 2, buffer.data(), needed, &needed)) return std::nullopt;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    return QueueInfo{Text(info->pPortName), info->Attributes, info->Status, info->cJobs};
}

std::optional<std::vector<DWORD>> SystemSpooler::Jobs(const std::u16string& printer) {
    Printer handle(printer, 0);
    if (handle.get() == nullptr) return std::nullopt;
    DWORD needed = 0, returned = 0;
    std::vector<DWORD> ids;
    // The count 0xFFFFFFFF asks for the whole queue from its first job. As in LocalPrinters, an
    // empty queue gives an empty list and a failure nullopt.
    if (!EnumJobsW(handle.get(), 0, 0xFFFFFFFFu, 1, nullptr, 0, &needed, &returned)) {
        if (GetLastError() != static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) return std::nullopt;
    }
    if (needed == 0) return ids;
    std::vector<BYTE> buffer(needed);
    if (!EnumJobsW(handle.get(), 0, 0xFFFFFFFFu, 1, buffer.data(), needed, &needed, &returned)) return std::nullopt;
    const auto* jobs = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) ids.push_back(jobs[i].JobId);
    return ids;
}

bool SystemSpooler::ControlJob(const std::u16string& printer, DWORD jobId, DWORD command) {
    Printer handle(printer, 0);
    // Level 0 with no job data sends just the command and leaves the job's settings alone.
    return handle.get() != nullptr && SetJobW(handle.get(), jobId, 0, nullptr, command);
}

bool SystemSpooler::SetStatus(const std::u16string& printer, DWORD status) {
    // Changing the queue's status needs more than the default access the other methods open with.
    Printer handle(printer, PRINTER_ALL_ACCESS);
    return handle.get() != nullptr &&
           SetPrinterW(handle.get(), 0, reinterpret_cast<LPBYTE>(&status), PRINTER_CONTROL_SET_STATUS);
}

bool SystemQueryPrinter::PrintQueryJob(const std::u16string& printer) {
    HDC dc = CreateDCW(nullptr, printer.c_str(), nullptr, nullptr);
    if (dc == nullptr) return false;
    DOCINFOW info{};
    info.cbSize = sizeof info;
    info.lpszDocName = u"Query Status";
    // StartDocW returns a job number above zero on success.
    const bool started = StartDocW(dc, &info) > 0;
    if (started) {
        // The page stays blank, and its failure does not change the result, which tells only
        // whether the job started. EndDoc still has to close a started document before the device
        // context is deleted.
        if (StartPage(dc) > 0) EndPage(dc);
        EndDoc(dc);
    }
    DeleteDC(dc);
    return started;
}

void SystemClock::Sleep(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

unsigned long long SystemClock::Now() {
    // The steady clock does not jump when the system time is changed. Its starting point is
    // arbitrary, so only differences between two readings mean anything.
    return static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace statmon
