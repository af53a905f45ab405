// A port monitor for the language monitor's tests: its table records every
// call (slot, port name or handle, job, level, control id), keeps what each
// port was sent, and fails any slot on request with a chosen error code.
#pragma once

#include <cstring>
#include <deque>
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
    // The next answers of GetPrinterDataFromPort and ReadPort, in order: the
    // bytes copied into the caller's buffer (never more than its size), the
    // count reported (which may lie: more than the buffer or the bytes), and
    // the result. With none scripted a call succeeds with nothing.
    struct Reply {
        std::string bytes;
        DWORD reported;
        bool ok = true;
    };
    void ScriptReply(std::string bytes, bool ok = true) {
        const DWORD n = static_cast<DWORD>(bytes.size());
        ScriptReply(Reply{std::move(bytes), n, ok});
    }
    void ScriptReply(Reply reply) {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(reply));
    }
    // The status (a ReadPort, or the vendor get command 0x22003C) once the
    // scripted answers are used up (none: success with nothing).
    void DefaultReply(std::string bytes) {
        std::lock_guard lock(mutex_);
        defaultReply_ = Reply{bytes, static_cast<DWORD>(bytes.size()), true};
    }
    // WritePort takes at most this many bytes of each call from now on
    // (written < count; 0 with `ok` false is a failed write); -1 takes all.
    void LimitWrites(long most, bool ok = true) {
        std::lock_guard lock(mutex_);
        writeLimit_ = most;
        writeOk_ = ok;
    }
    // The input bytes of each GetPrinterDataFromPort call, in order.
    std::vector<std::string> ControlInputs() {
        std::lock_guard lock(mutex_);
        return controlInputs_;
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
        DWORD take = count;
        if (m->writeLimit_ >= 0 && static_cast<DWORD>(m->writeLimit_) < take) take = static_cast<DWORD>(m->writeLimit_);
        m->sent_[Name(port)].append(reinterpret_cast<const char*>(buffer), take);
        *written = take;
        if (!m->writeOk_) SetLastError(ERROR_GEN_FAILURE);
        return m->writeOk_ ? TRUE : FALSE;
    }
    // Copies the next scripted reply; FALSE when it is a failed read.
    static BOOL Answer(LPBYTE out, DWORD size, LPDWORD returned, bool status = true) {
        FakePortMonitor* m = Instance();
        std::lock_guard lock(m->mutex_);
        if (m->replies_.empty() && (!status || m->defaultReply_.bytes.empty())) return TRUE;
        Reply r = m->defaultReply_;
        if (!m->replies_.empty()) {
            r = m->replies_.front();
            m->replies_.pop_front();
        }
        if (out != nullptr) std::memcpy(out, r.bytes.data(), r.bytes.size() < size ? r.bytes.size() : size);
        *returned = r.reported;
        if (!r.ok) SetLastError(ERROR_GEN_FAILURE);
        return r.ok ? TRUE : FALSE;
    }
    static BOOL WINAPI ReadPort(HANDLE port, LPBYTE buffer, DWORD count, LPDWORD read) {
        *read = 0;
        if (!Enter("ReadPort", Name(port) + " " + std::to_string(count))) return FALSE;
        return Answer(buffer, count, read);
    }
    static BOOL WINAPI EndDocPort(HANDLE port) { return Enter("EndDocPort", Name(port)); }
    static BOOL WINAPI ClosePort(HANDLE port) {
        const bool ok = Enter("ClosePort", Name(port));
        delete static_cast<Handle*>(port);
        return ok;
    }
    static BOOL WINAPI GetPrinterDataFromPort(HANDLE port, DWORD controlId, LPWSTR, LPWSTR in, DWORD inSize,
                                              LPWSTR out, DWORD outSize, LPDWORD returned) {
        *returned = 0;
        {
            FakePortMonitor* m = Instance();
            std::lock_guard lock(m->mutex_);
            m->controlInputs_.emplace_back(in != nullptr ? reinterpret_cast<const char*>(in) : "", in != nullptr ? inSize : 0);
        }
        if (!Enter("GetPrinterDataFromPort", Name(port) + " " + std::to_string(controlId))) return FALSE;
        return Answer(reinterpret_cast<LPBYTE>(out), outSize, returned, controlId == 0x22003C);
    }

    MONITOR table_{};
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::map<std::string, DWORD> failing_;
    std::map<std::string, std::string> sent_;
    std::deque<Reply> replies_;
    Reply defaultReply_{"", 0, true};
    std::vector<std::string> controlInputs_;
    long writeLimit_ = -1;
    bool writeOk_ = true;
};

}  // namespace langmontest
