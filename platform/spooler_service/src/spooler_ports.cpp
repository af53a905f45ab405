#include "spooler_service/spooler_ports.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>

#include "core/kernel_object.h"
#include "files/path_resolve.h"
#include "win/codepage.h"
#include "win/error.h"
#include "win/monitor.h"
#include "win/paths.h"
#include "win/spooler.h"
#include "win/system.h"

namespace plat::spool {

namespace {

std::string Upper(const std::string& s) {
    std::string out;
    for (char c : s) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::optional<unsigned> Number(std::string_view s) {
    if (s.empty() || s.size() > 3 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return static_cast<unsigned>(std::stoi(std::string(s)));
}

class EndpointPort final : public Port {
public:
    explicit EndpointPort(std::string endpoint) : endpoint_(std::move(endpoint)) {}
    // Each document connects afresh: a device that went away and came back
    // since the last job is not first met as a failed write.
    BOOL StartDoc(const std::string&, DWORD, const std::string&) override {
        device_.reset();
        return TRUE;
    }
    BOOL Write(const BYTE* data, DWORD count, DWORD* taken) override {
        *taken = 0;
        if (!Connected()) return FALSE;
        if (device_->Write(data, count, taken)) return TRUE;
        // A device that failed once is reopened for the next write: it may
        // have been unplugged and come back.
        device_.reset();
        return FALSE;
    }
    BOOL Read(BYTE* buffer, DWORD count, DWORD* got) override {
        *got = 0;
        if (!Connected()) return FALSE;
        if (device_->Read(buffer, count, got)) return TRUE;
        device_.reset();
        return FALSE;
    }
    BOOL EndDoc() override { return TRUE; }
    BOOL Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
        *returned = 0;
        if (!Connected()) return FALSE;
        if (device_->IoControl(code, in, inSize, out, outSize, returned)) return TRUE;
        device_.reset();
        return FALSE;
    }

private:
    bool Connected() {
        if (!device_) device_ = OpenDeviceEndpoint(endpoint_);
        return device_ != nullptr;
    }
    std::string endpoint_;
    std::shared_ptr<StreamObject> device_;
};

// A file that each job starts afresh (a file path), or a new file per job
// in the temporary folder ("FILE:", named after the job id). The file stays
// open for the job; before each write it is checked to be still the file at
// its path, so a file that someone removed or replaced while the job prints
// is made again (and appended to) rather than written unseen.
class FilePort final : public Port {
public:
    explicit FilePort(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}
    ~FilePort() override { Close(); }
    BOOL StartDoc(const std::string&, DWORD jobId, const std::string&) override {
        Close();
        started_ = false;
        if (file_) {
            target_ = *file_;
        } else {
            char temp[260] = {};
            GetTempPathA(sizeof temp, temp);
            auto folder = ResolveWindowsPath(temp);
            if (!folder) {
                SetLastError(ERROR_PATH_NOT_FOUND);
                return FALSE;
            }
            target_ = *folder / ("job" + std::to_string(jobId) + ".prn");
        }
        // Emptied, then opened again: the file system's flush at the close of
        // a file truncated to nothing and written anew then meets an empty
        // file, not the whole job at EndDoc.
        if (!Open(O_TRUNC) || !Open(0)) return FALSE;
        started_ = true;
        return TRUE;
    }
    BOOL Write(const BYTE* data, DWORD count, DWORD* taken) override {
        *taken = 0;
        if (!Ready()) return FALSE;
        ssize_t n;
        do {
            n = ::write(fd_, data, count);
        } while (n < 0 && errno == EINTR);
        return Took(n, taken);
    }
    // In the kernel, from the spool file to this one.
    std::optional<BOOL> WriteFromFile(int fd, std::uint64_t offset, DWORD count, DWORD* taken) override {
        *taken = 0;
        if (!Ready()) return FALSE;
        auto from = static_cast<off_t>(offset);
        ssize_t n;
        do {
            n = ::copy_file_range(fd, &from, fd_, nullptr, count, 0);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS || errno == EBADF))
            return std::nullopt;
        return Took(n, taken);
    }
    BOOL Read(BYTE*, DWORD, DWORD* got) override {
        *got = 0;
        return TRUE;
    }
    BOOL EndDoc() override {
        started_ = false;
        return Close() ? TRUE : FALSE;
    }

private:
    // Started, and the file open at its path.
    bool Ready() {
        if (!started_) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        return StillAtPath() || Open(0);
    }
    BOOL Took(ssize_t n, DWORD* taken) {
        if (n < 0) {
            SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
            // Reopened for the next write.
            Close();
            return FALSE;
        }
        *taken = static_cast<DWORD>(n);
        return TRUE;
    }
    // Opens the file, emptied (O_TRUNC) or to go on at its end (0).
    bool Open(int how) {
        Close();
        // Not O_APPEND, which copy_file_range refuses: the offset is put at the end.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | how, 0644);
        if (fd_ >= 0 && ::lseek(fd_, 0, SEEK_END) < 0) Close();
        if (fd_ < 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        struct stat st{};
        if (::fstat(fd_, &st) == 0) {
            device_ = st.st_dev;
            inode_ = st.st_ino;
        }
        return true;
    }
    // True while the open file is the one at the path.
    bool StillAtPath() const {
        if (fd_ < 0) return false;
        struct stat st{};
        return ::stat(target_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
    }
    bool Close() {
        if (fd_ < 0) return true;
        const bool ok = ::close(fd_) == 0;
        fd_ = -1;
        if (!ok) SetLastError(ERROR_WRITE_FAULT);
        return ok;
    }
    std::optional<std::filesystem::path> file_;
    std::filesystem::path target_;
    bool started_ = false;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

class NullPort final : public Port {
public:
    BOOL StartDoc(const std::string&, DWORD, const std::string&) override { return TRUE; }
    BOOL Write(const BYTE*, DWORD count, DWORD* taken) override {
        *taken = count;
        return TRUE;
    }
    std::optional<BOOL> WriteFromFile(int, std::uint64_t, DWORD count, DWORD* taken) override {
        *taken = count;
        return TRUE;
    }
    BOOL Read(BYTE*, DWORD, DWORD* got) override {
        *got = 0;
        return TRUE;
    }
    BOOL EndDoc() override { return TRUE; }
};

}  // namespace

std::string EndpointOfPort(const std::string& portName) {
    std::string upper = Upper(portName);
    if (!upper.empty() && upper.back() == ':') upper.pop_back();
    if (upper.rfind("USB", 0) == 0)
        if (auto n = Number(std::string_view(upper).substr(3)); n && *n >= 1) return "usbprint" + std::to_string(*n - 1);
    if (upper.rfind("LPT", 0) == 0)
        if (auto n = Number(std::string_view(upper).substr(3))) return "lpt" + std::to_string(*n);
    return {};
}

bool IsPortName(const std::string& portName) {
    const std::string upper = Upper(portName);
    return upper == "FILE:" || upper == "NUL:" || upper == "NUL" || !EndpointOfPort(portName).empty() ||
           portName.find('\\') != std::string::npos;
}

std::unique_ptr<Port> OpenBuiltinPort(const std::string& portName) {
    const std::string upper = Upper(portName);
    if (upper == "NUL:" || upper == "NUL") return std::make_unique<NullPort>();
    if (upper == "FILE:") return std::make_unique<FilePort>(std::nullopt);
    if (auto endpoint = EndpointOfPort(portName); !endpoint.empty()) return std::make_unique<EndpointPort>(endpoint);
    if (portName.find('\\') != std::string::npos)
        if (auto path = ResolveWindowsPath(Utf8ToAnsi(portName))) return std::make_unique<FilePort>(*path);
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
}

namespace {

Port* PortOf(HANDLE h) {
    if (h == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<Port*>(h);
}

std::string Name(LPCWSTR s) { return s == nullptr ? std::string() : WideToUtf8(std::u16string_view(s)); }

// A port or printer name from a monitor: 8-bit text on Windows 9x, as the
// spooler passed it (spooler_chain.cpp), else UTF-16.
std::string MonitorName(LPCWSTR s) {
    if (s == nullptr) return {};
    if (ReportedVersion().platformId == VER_PLATFORM_WIN32_WINDOWS) return AnsiToUtf8(reinterpret_cast<const char*>(s));
    return Name(s);
}

BOOL WINAPI OpenPortSlot(LPWSTR name, PHANDLE port) {
    if (port == nullptr || name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *port = OpenBuiltinPort(MonitorName(name)).release();
    return *port != nullptr;
}

BOOL WINAPI StartDocPortSlot(HANDLE port, LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo) {
    Port* p = PortOf(port);
    if (p == nullptr) return FALSE;
    if (level != 1 && level != 2) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // DOC_INFO_1 and DOC_INFO_2 both begin with the document name.
    const auto* name = docInfo != nullptr ? *reinterpret_cast<LPWSTR*>(docInfo) : nullptr;
    return p->StartDoc(MonitorName(printerName), jobId, Name(name));
}

BOOL WINAPI WritePortSlot(HANDLE port, LPBYTE buffer, DWORD count, LPDWORD written) {
    Port* p = PortOf(port);
    return p != nullptr && written != nullptr ? p->Write(buffer, count, written) : FALSE;
}

BOOL WINAPI ReadPortSlot(HANDLE port, LPBYTE buffer, DWORD count, LPDWORD read) {
    Port* p = PortOf(port);
    return p != nullptr && read != nullptr ? p->Read(buffer, count, read) : FALSE;
}

BOOL WINAPI EndDocPortSlot(HANDLE port) {
    Port* p = PortOf(port);
    return p != nullptr ? p->EndDoc() : FALSE;
}

BOOL WINAPI ClosePortSlot(HANDLE port) {
    Port* p = PortOf(port);
    delete p;
    return p != nullptr;
}

BOOL WINAPI GetPrinterDataFromPortSlot(HANDLE port, DWORD controlId, LPWSTR, LPWSTR inBuffer, DWORD inSize,
                                       LPWSTR outBuffer, DWORD outSize, LPDWORD returned) {
    Port* p = PortOf(port);
    if (p == nullptr || returned == nullptr || controlId == 0) {
        if (p != nullptr) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return p->Control(controlId, inBuffer, inSize, outBuffer, outSize, returned);
}

}  // namespace

MONITOR* PortMonitorTable() {
    static MONITOR table{nullptr,       &OpenPortSlot, nullptr, &StartDocPortSlot, &WritePortSlot,
                         &ReadPortSlot, &EndDocPortSlot, &ClosePortSlot, nullptr, nullptr,
                         nullptr,       &GetPrinterDataFromPortSlot, nullptr};
    return &table;
}

}  // namespace plat::spool
