// A port monitor for the language monitor's tests: its table records every
// call (slot, port name or handle, job, level, control id), keeps what each
// port was sent, and fails any slot on request with a chosen error code.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "win/codepage.h"
#include "win/error.h"
#include "win/monitor.h"

namespace langmontest {

class FakePortMonitor {
public:
    FakePortMonitor() {
        Instance() = this;
        table_ = MONITOR{nullptr,   &OpenPort, nullptr, &StartDocPort, &WritePort, &ReadPort, &EndDocPort,
                         &ClosePort, nullptr,  nullptr, nullptr,       &GetPrinterDataFromPort, nullptr};
    }
    ~FakePortMonitor() { Instance() = nullptr; }

    MONITOR* Table() { return &table_; }
    // The slot ("OpenPort", "StartDocPort", "WritePort", ...) fails with the
    // error from now on; 0 makes it succeed again.
    void Fail(const std::string& slot, DWORD error) {
        std::lock_guard lock(mutex_);
        failing_[slot] = error;
    }
    std::vector<std::string> Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    bool Called(const std::string& prefix) {
        for (const auto& c : Calls())
            if (c.rfind(prefix, 0) == 0) return true;
        return false;
    }
    void ClearCalls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    // What the port of that name was sent.
    std::string Sent(const std::string& port) {
        std::lock_guard lock(mutex_);
        return sent_[port];
    }

private:
    struct Handle {
        std::string name;
    };

    static FakePortMonitor*& Instance() {
        static FakePortMonitor* instance = nullptr;
        return instance;
    }
    // Records the call; FALSE with the slot's error when it is failing.
    static bool Enter(const std::string& slot, const std::string& what) {
        FakePortMonitor* m = Instance();
        std::lock_guard lock(m->mutex_);
        m->calls_.push_back(slot + " " + what);
        auto it = m->failing_.find(slot);
        if (it == m->failing_.end() || it->second == 0) return true;
        SetLastError(it->second);
        return false;
    }
    static std::string Name(HANDLE h) { return static_cast<Handle*>(h)->name; }

    // A name as the spooler of the family passes it: 8-bit text when its
    // second byte is not zero (Windows 9x), else UTF-16.
    static std::string PortText(LPCWSTR name) {
        const auto* bytes = reinterpret_cast<const char*>(name);
        if (bytes[0] != 0 && bytes[1] != 0) return bytes;
        return plat::WideToUtf8(std::u16string_view(name));
    }
    static BOOL WINAPI OpenPort(LPWSTR name, PHANDLE port) {
        const std::string n = PortText(name);
        if (!Enter("OpenPort", n)) return FALSE;
        *port = new Handle{n};
        return TRUE;
    }
    static BOOL WINAPI StartDocPort(HANDLE port, LPWSTR, DWORD jobId, DWORD level, LPBYTE) {
        return Enter("StartDocPort", Name(port) + " job=" + std::to_string(jobId) + " level=" + std::to_string(level));
    }
    static BOOL WINAPI WritePort(HANDLE port, LPBYTE buffer, DWORD count, LPDWORD written) {
        *written = 0;
        if (!Enter("WritePort", Name(port) + " " + std::to_string(count))) return FALSE;
        FakePortMonitor* m = Instance();
        std::lock_guard lock(m->mutex_);
        m->sent_[Name(port)].append(reinterpret_cast<const char*>(buffer), count);
        *written = count;
        return TRUE;
    }
    static BOOL WINAPI ReadPort(HANDLE port, LPBYTE, DWORD count, LPDWORD read) {
        *read = 0;
        return Enter("ReadPort", Name(port) + " " + std::to_string(count));
    }
    static BOOL WINAPI EndDocPort(HANDLE port) { return Enter("EndDocPort", Name(port)); }
    static BOOL WINAPI ClosePort(HANDLE port) {
        const bool ok = Enter("ClosePort", Name(port));
        delete static_cast<Handle*>(port);
        return ok;
    }
    static BOOL WINAPI GetPrinterDataFromPort(HANDLE port, DWORD controlId, LPWSTR, LPWSTR, DWORD, LPWSTR, DWORD,
                                              LPDWORD returned) {
        *returned = 0;
        return Enter("GetPrinterDataFromPort", Name(port) + " " + std::to_string(controlId));
    }

    MONITOR table_{};
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::map<std::string, DWORD> failing_;
    std::map<std::string, std::string> sent_;
};

}  // namespace langmontest
