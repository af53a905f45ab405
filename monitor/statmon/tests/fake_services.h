// Fakes of the status monitor's services: an exchange file in memory, a
// spooler of scripted queues, a query printer, windows and a clock that only
// record, so the monitor's logic runs without widgets or processes.
#pragma once

#include <cstdlib>
#include <cwctype>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services.h"
#include "status_monitor.h"

namespace statmontest {

using namespace statmon;

struct FakeFile : ExchangeFile {
    std::map<std::pair<std::string, std::string>, std::string> keys;
    std::vector<std::string> writes;  // "section/key=value" in order
    // QueryJob reads as this value until it has been read `lagReads` times
    // after each write (a slow file system); -1 keeps it for ever.
    int lagReads = 0;
    int lagLeft = 0;

    std::string Read(const char* section, const char* key, const char* defaultValue, DWORD size) override {
        auto it = keys.find({section, key});
        std::string value = it == keys.end() ? defaultValue : it->second;
        if (value.size() > size - 1) value.resize(size - 1);
        return value;
    }
    int ReadInt(const char* section, const char* key, int defaultValue) override {
        if (std::string(key) == "QueryJob" && lagLeft != 0) {
            if (lagLeft > 0) --lagLeft;
            return 0;
        }
        auto it = keys.find({section, key});
        return it == keys.end() ? defaultValue : std::atoi(it->second.c_str());
    }
    void Write(const char* section, const char* key, const std::string& value) override {
        keys[{section, key}] = value;
        writes.push_back(std::string(section) + "/" + key + "=" + value);
        if (std::string(key) == "QueryJob") lagLeft = lagReads;
    }
    std::string Get(const char* section, const char* key) const {
        auto it = keys.find({section, key});
        return it == keys.end() ? "<none>" : it->second;
    }
};

struct FakeSpooler : Spooler {
    struct Entry {
        std::u16string name;
        QueueInfo info;
        std::vector<DWORD> jobs;
        bool openable = true;
    };
    std::vector<Entry> queues;
    bool listFails = false;
    // A queue on the port with the attributes, status 0 and the jobs. Made
    // field by field: GCC 12 misreads a nested brace list's strings here as
    // used uninitialised.
    Entry& AddQueue(std::u16string name, std::u16string port, DWORD attributes, std::vector<DWORD> jobs = {}) {
        Entry& q = queues.emplace_back();
        q.name = std::move(name);
        q.info.port = std::move(port);
        q.info.attributes = attributes;
        q.jobs = std::move(jobs);
        return q;
    }
    std::vector<std::pair<DWORD, DWORD>> jobControls;  // (job id, command)
    std::vector<DWORD> statusWrites;

    Entry* Find(const std::u16string& printer) {
        for (auto& q : queues) {
            if (q.name.size() != printer.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < printer.size(); ++i)
                same = same && std::towupper(q.name[i]) == std::towupper(printer[i]);
            if (same) return q.openable ? &q : nullptr;
        }
        return nullptr;
    }
    std::optional<std::vector<std::u16string>> LocalPrinters() override {
        if (listFails) return std::nullopt;
        std::vector<std::u16string> names;
        for (auto& q : queues) names.push_back(q.name);
        return names;
    }
    std::optional<QueueInfo> Queue(const std::u16string& printer) override {
        auto* q = Find(printer);
        if (q == nullptr) return std::nullopt;
        QueueInfo info = q->info;
        info.jobs = static_cast<DWORD>(q->jobs.size());
        return info;
    }
    std::optional<std::vector<DWORD>> Jobs(const std::u16string& printer) override {
        auto* q = Find(printer);
        if (q == nullptr) return std::nullopt;
        return q->jobs;
    }
    bool ControlJob(const std::u16string& printer, DWORD jobId, DWORD command) override {
        if (Find(printer) == nullptr) return false;
        jobControls.push_back({jobId, command});
        return true;
    }
    bool SetStatus(const std::u16string& printer, DWORD status) override {
        auto* q = Find(printer);
        if (q == nullptr) return false;
        q->info.status = status;
        statusWrites.push_back(status);
        return true;
    }
};

struct FakeQuery : QueryPrinter {
    bool starts = true;
    std::vector<std::u16string> printed;
    bool PrintQueryJob(const std::u16string& printer) override {
        if (!starts) return false;
        printed.push_back(printer);
        return true;
    }
};

struct FakeWindows : Windows {
    bool open = false;
    int opened = 0;
    std::string title, detail;
    bool continueOn = true;
    int beeps = 0;
    std::vector<std::pair<UINT, LPARAM>> posted;
    bool timerOn = false;
    unsigned timerMs = 0;
    bool quit = false;

    bool StatusWindowOpen() const override { return open; }
    void OpenStatusWindow() override {
        open = true;
        ++opened;
        title.clear();
        detail.clear();
        continueOn = true;
    }
    void CloseStatusWindow() override { open = false; }
    void SetTexts(const std::string& t, const std::string& d) override {
        title = t;
        detail = d;
    }
    void EnableContinue(bool on) override { continueOn = on; }
    void Beep() override { ++beeps; }
    void PostToSelf(UINT message, WPARAM, LPARAM lParam) override { posted.push_back({message, lParam}); }
    void StartTimer(unsigned ms) override {
        timerOn = true;
        timerMs = ms;
    }
    void StopTimer() override { timerOn = false; }
    void Quit() override { quit = true; }
};

struct FakeClock : Clock {
    unsigned long long now = 0;
    std::vector<unsigned> sleeps;
    void Sleep(unsigned ms) override {
        sleeps.push_back(ms);
        now += ms;
    }
    unsigned long long Now() override { return now; }
};

// The watched queue "TESSARO ZR640" on USB001 with bidirectional support,
// named in the exchange file as the language monitor writes it.
struct Rig {
    FakeFile file;
    FakeSpooler spooler;
    FakeQuery query;
    FakeWindows windows;
    FakeClock clock;
    StatusMonitor monitor;

    explicit Rig(Options options = {}) : monitor({file, spooler, query, windows, clock}, options) {
        spooler.AddQueue(u"TESSARO ZR640", u"USB001", 0x00000800u);
        // "TESSARO ZR640" in the NT hex form.
        file.keys[{"Printer Information", "PrinterName"}] =
            "0054-0045-0053-0053-0041-0052-004F-0020-005A-0052-0036-0034-0030-0000";
    }
    FakeSpooler::Entry& queue() { return spooler.queues.front(); }
};

}  // namespace statmontest
