// The status monitor's services on the system: the exchange file through the
// profile functions, the printer queue through the spooler, the query job
// through a printer device context, the clock.
#pragma once

#include <string>

#include "services.h"

namespace statmon {

// Windows 9x is major version 4 with minor version 10 or 90.
bool NtFamily();
// <Windows folder>\system32\RT552CSM.DAT, or \system\ on Windows 9x.
std::string ExchangeFilePath(bool ntFamily);

class ProfileExchangeFile : public ExchangeFile {
public:
    explicit ProfileExchangeFile(std::string path) : path_(std::move(path)) {}
    std::string Read(const char* section, const char* key, const char* defaultValue, DWORD size) override;
    int ReadInt(const char* section, const char* key, int defaultValue) override;
    void Write(const char* section, const char* key, const std::string& value) override;
    void WriteKeys(const std::vector<Key>& keys) override;

private:
    std::string path_;
};

// The watched printer's name is kept in UTF-16, so the queue is reached
// through the wide calls: a name outside the system code page stays whole.
class SystemSpooler : public Spooler {
public:
    std::optional<std::vector<std::u16string>> LocalPrinters() override;
    std::optional<QueueInfo> Queue(const std::u16string& printer) override;
    std::optional<std::vector<DWORD>> Jobs(const std::u16string& printer) override;
    bool ControlJob(const std::u16string& printer, DWORD jobId, DWORD command) override;
    bool SetStatus(const std::u16string& printer, DWORD status) override;
};

class SystemQueryPrinter : public QueryPrinter {
public:
    bool PrintQueryJob(const std::u16string& printer) override;
};

class SystemClock : public Clock {
public:
    void Sleep(unsigned ms) override;
    unsigned long long Now() override;
};

}  // namespace statmon
