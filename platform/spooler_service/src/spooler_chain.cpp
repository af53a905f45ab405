#include "spooler_chain.h"

#include <mutex>
#include <vector>

#include "spooler_service/spooler_store.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/module.h"
#include "win/monitor.h"
#include "win/system.h"

namespace plat::spool {

namespace {

// A port or printer name as the spooler of the reported family hands it to
// a monitor: UTF-16, or on Windows 9x 8-bit text in the system code page
// behind the same pointer type (two zero bytes end either form).
struct MonitorName {
    explicit MonitorName(const std::string& utf8) {
        if (ReportedVersion().platformId == VER_PLATFORM_WIN32_WINDOWS) {
            narrow = Utf8ToAnsi(utf8);
            narrow.append(2, '\0');
            ptr = reinterpret_cast<LPWSTR>(narrow.data());
        } else {
            wide = Utf8ToWide(utf8);
            ptr = wide.data();
        }
    }
    std::string narrow;
    std::u16string wide;
    LPWSTR ptr = nullptr;
};

// A language monitor's port: every call goes through the monitor's table,
// which forwards to the port monitor's table it got at OpenPortEx.
class MonitorPort final : public Port {
public:
    MonitorPort(const MONITOR& table, HANDLE handle) : table_(table), handle_(handle) {}
    ~MonitorPort() override {
        if (table_.pfnClosePort != nullptr) table_.pfnClosePort(handle_);
    }
    BOOL StartDoc(const std::string& printer, DWORD jobId, const std::string& document) override {
        MonitorName p(printer);
        std::u16string d = Utf8ToWide(document), type = u"RAW";
        DOC_INFO_2W info{d.data(), nullptr, type.data(), 0, jobId};
        return table_.pfnStartDocPort(handle_, p.ptr, jobId, 2, reinterpret_cast<LPBYTE>(&info));
    }
    BOOL Write(const BYTE* data, DWORD count, DWORD* taken) override {
        return table_.pfnWritePort(handle_, const_cast<BYTE*>(data), count, taken);
    }
    BOOL Read(BYTE* buffer, DWORD count, DWORD* got) override {
        return table_.pfnReadPort(handle_, buffer, count, got);
    }
    BOOL EndDoc() override { return table_.pfnEndDocPort != nullptr ? table_.pfnEndDocPort(handle_) : TRUE; }
    BOOL Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
        if (table_.pfnGetPrinterDataFromPort == nullptr) return Port::Control(code, in, inSize, out, outSize, returned);
        return table_.pfnGetPrinterDataFromPort(handle_, code, nullptr, static_cast<LPWSTR>(const_cast<void*>(in)),
                                                inSize, static_cast<LPWSTR>(out), outSize, returned);
    }

private:
    MONITOR table_;
    HANDLE handle_;
};

struct LoadedMonitor {
    std::string name;
    MONITOR table{};
};

struct OpenPort {
    std::string port, monitor;
    std::shared_ptr<PortChain> chain;
};

std::mutex g_lock;
std::vector<LoadedMonitor> g_monitors;  // initialised once each, kept loaded
std::vector<OpenPort> g_ports;

// The language monitor the printer's driver names, or empty.
std::optional<MonitorEntry> MonitorOf(const std::string& printer) {
    const Tables t = Load();
    auto p = FindPrinter(t, printer);
    if (!p || p->driver.empty()) return std::nullopt;
    for (const auto& d : t.drivers) {
        if (!EqualNoCaseUtf8(d.name, p->driver) || d.monitorName.empty()) continue;
        for (const auto& m : t.monitors)
            if (EqualNoCaseUtf8(m.name, d.monitorName)) return m;
    }
    return std::nullopt;
}

// Loads the monitor's library from the system directory and initialises it
// with its registry key. Caller holds the lock.
const MONITOR* LoadMonitor(const MonitorEntry& m) {
    for (const auto& l : g_monitors)
        if (EqualNoCaseUtf8(l.name, m.name)) return &l.table;
    // Stored only as a bare file name; checked again before it reaches a path.
    if (m.library.find_first_of("/\\:") != std::string::npos) {
        SetLastError(ERROR_INVALID_PRINT_MONITOR);
        return nullptr;
    }
    HMODULE module = LoadLibraryA(Utf8ToAnsi("c:\\windows\\system32\\" + m.library).c_str());
    if (module == nullptr) return nullptr;
    auto init = reinterpret_cast<InitializeMonitorExFunction>(GetProcAddress(module, "InitializeMonitorEx"));
    LoadedMonitor loaded{m.name, {}};
    std::u16string key = Utf8ToWide("SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\" + m.name);
    if (init == nullptr || !init(key.data(), &loaded.table) || loaded.table.pfnOpenPortEx == nullptr ||
        loaded.table.pfnStartDocPort == nullptr || loaded.table.pfnWritePort == nullptr ||
        loaded.table.pfnReadPort == nullptr) {
        if (init == nullptr || GetLastError() == 0) SetLastError(ERROR_INVALID_PRINT_MONITOR);
        FreeLibrary(module);
        return nullptr;
    }
    g_monitors.push_back(loaded);
    return &g_monitors.back().table;
}

}  // namespace

std::shared_ptr<PortChain> OpenChain(const std::string& port, const std::string& printer) {
    const auto monitor = MonitorOf(printer);
    const std::string monitorName = monitor ? monitor->name : std::string();
    std::lock_guard lock(g_lock);
    for (const auto& p : g_ports)
        if (EqualNoCaseUtf8(p.port, port) && EqualNoCaseUtf8(p.monitor, monitorName)) return p.chain;
    std::shared_ptr<PortChain> chain;
    if (!monitor) {
        chain = OpenBuiltinPort(port);
    } else {
        const MONITOR* table = LoadMonitor(*monitor);
        if (table == nullptr) return nullptr;
        MonitorName p(port), q(printer);
        HANDLE handle = nullptr;
        if (!table->pfnOpenPortEx(p.ptr, q.ptr, &handle, PortMonitorTable())) return nullptr;
        chain = std::make_shared<MonitorPort>(*table, handle);
    }
    if (chain) g_ports.push_back({port, monitorName, chain});
    return chain;
}

}  // namespace plat::spool
