// What the status monitor's logic works through: the status exchange file,
// the spooler's view of the watched printer, the query job's device context,
// the windows (status window, beep, own messages, the end of the program)
// and the clock. The program binds them to the system; tests to fakes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "win/types.h"

namespace statmon {

class ExchangeFile {
public:
    virtual ~ExchangeFile() = default;
    // The key's text, at most size - 1 characters; the default when missing.
    virtual std::string Read(const char* section, const char* key, const char* defaultValue, DWORD size) = 0;
    virtual int ReadInt(const char* section, const char* key, int defaultValue) = 0;
    virtual void Write(const char* section, const char* key, const std::string& value) = 0;
    struct Key {
        const char* section;
        const char* key;
        std::string value;
    };
    // Keys written together, in order: what Write of each leaves. The file
    // may store them in one replacement, so a reader sees none or all.
    virtual void WriteKeys(const std::vector<Key>& keys) {
        for (const Key& k : keys) Write(k.section, k.key, k.value);
    }
};

// What PRINTER_INFO_2 tells of a queue.
struct QueueInfo {
    std::u16string port;
    DWORD attributes = 0;
    DWORD status = 0;
    DWORD jobs = 0;  // cJobs
};

class Spooler {
public:
    virtual ~Spooler() = default;
    // The names of the local printers; nullopt when they cannot be listed.
    virtual std::optional<std::vector<std::u16string>> LocalPrinters() = 0;
    // The queue's record; nullopt when it cannot be opened or read.
    virtual std::optional<QueueInfo> Queue(const std::u16string& printer) = 0;
    // The ids of the queue's jobs in queue order; nullopt when they cannot be
    // read.
    virtual std::optional<std::vector<DWORD>> Jobs(const std::u16string& printer) = 0;
    // SetJob(id, level 0, no data, command).
    virtual bool ControlJob(const std::u16string& printer, DWORD jobId, DWORD command) = 0;
    // SetPrinter(level 0, PRINTER_CONTROL_SET_STATUS) on a handle opened
    // with PRINTER_ALL_ACCESS; 0 clears.
    virtual bool SetStatus(const std::u16string& printer, DWORD status) = 0;
};

// The empty status-query job: a printer device context on the queue, a
// document "Query Status" with one empty page.
class QueryPrinter {
public:
    virtual ~QueryPrinter() = default;
    // False when the document did not start (nothing was printed).
    virtual bool PrintQueryJob(const std::u16string& printer) = 0;
};

class Windows {
public:
    virtual ~Windows() = default;
    virtual bool StatusWindowOpen() const = 0;
    // Creates the status window from its template, shows it topmost and
    // brings it to the foreground as the active window.
    virtual void OpenStatusWindow() = 0;
    virtual void CloseStatusWindow() = 0;
    virtual void SetTexts(const std::string& title, const std::string& detail) = 0;
    virtual void EnableContinue(bool on) = 0;
    virtual void Beep() = 0;
    // Posts a message to the program's own main window.
    virtual void PostToSelf(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Timer 1 of the main window.
    virtual void StartTimer(unsigned ms) = 0;
    virtual void StopTimer() = 0;
    // Destroys the main window: the message loop ends.
    virtual void Quit() = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual void Sleep(unsigned ms) = 0;
    // Milliseconds from some fixed point.
    virtual unsigned long long Now() = 0;
};

struct Services {
    ExchangeFile& file;
    Spooler& spooler;
    QueryPrinter& query;
    Windows& windows;
    Clock& clock;
};

}  // namespace statmon
