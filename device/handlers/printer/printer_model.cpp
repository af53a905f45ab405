#include "printer_model.h"

#include <cstdio>
#include <map>
#include <sstream>

#include "text_util.h"

namespace mfpsim::print {

namespace {

bool Warming(const PrinterModel& m, Clock::time_point now) { return m.warmUntil && now < *m.warmUntil; }

// A condition that stops the engine other than warming up and sleep.
bool Fault(const PrinterModel& m) {
    return m.off || m.serviceCall != 0 || !m.cassetteOut.empty() || !m.paperOut.empty() || m.coverOpen != 0 ||
           m.cartridgeOut || m.toner == Toner::Empty || m.jam != 0 || m.sizeError != 0 || m.mismatch != 0;
}

std::uint8_t ModeValue(const PrinterModel& m, Clock::time_point now) {
    if (Fault(m)) return 133;
    if (m.sleeping) return 135;
    if (Warming(m, now)) return 130;
    return m.printingSince ? 132 : 131;
}

std::optional<std::uint8_t> Feeder(const std::string& word) {
    if (word == "manual") return kManualFeeder;
    if (word == "mpf") return kMultiPurposeFeeder;
    if (word == "second") return kSecondFeeder;
    return std::nullopt;
}

std::string FeederName(std::uint8_t v) {
    return v == kManualFeeder ? "manual" : v == kMultiPurposeFeeder ? "mpf" : v == kSecondFeeder ? "second" : "?";
}

const std::map<std::string, std::uint8_t>& JamLocations() {
    static const std::map<std::string, std::uint8_t> m{{"manual", 128}, {"mpf", 129},  {"second", 130},
                                                      {"duplex", 131}, {"drum", 132}, {"fuser", 133},
                                                      {"switchback", 134}};
    return m;
}

}  // namespace

bool Stopped(const PrinterModel& m, Clock::time_point now) { return Fault(m) || m.sleeping || Warming(m, now); }

bool MemoryFull(const PrinterModel& m) { return m.memory.size() >= m.capacity; }

void Wake(PrinterModel& m, Clock::time_point now) {
    if (!m.sleeping) return;
    m.sleeping = false;
    if (m.warmTime.count() > 0) m.warmUntil = now + m.warmTime;
}

void Advance(PrinterModel& m, Clock::time_point now) {
    if (m.warmUntil && now >= *m.warmUntil) m.warmUntil.reset();
    // A page that finishes starts the next one at that moment, not at `now`.
    std::optional<Clock::time_point> next;
    for (;;) {
        if (Stopped(m, now) || m.memory.empty()) {
            m.printingSince.reset();
            return;
        }
        if (!m.printingSince) {
            if (m.jamOnSheet != 0 && m.memory.front().sheet == m.jamOnSheet) {
                m.jam = m.jamOnSheetAt;
                m.jamOnSheet = 0;
                continue;
            }
            if (m.paperOutOnSheet != 0 && m.memory.front().sheet == m.paperOutOnSheet) {
                m.paperOut.insert(m.paperOutOnSheetAt);
                m.paperOutOnSheet = 0;
                continue;
            }
            m.printingSince = next ? *next : now;
        }
        if (now - *m.printingSince < m.pageTime) return;
        next = *m.printingSince + m.pageTime;
        m.unreported.push_back(m.memory.front().number);
        m.memory.pop_front();
        ++m.printed;
        m.printingSince.reset();
    }
}

std::vector<std::uint8_t> BinaryStatus(PrinterModel& m, Clock::time_point now) {
    std::vector<std::uint8_t> out{0x7F};
    auto put = [&](std::uint8_t code, std::uint8_t value) {
        out.push_back(code);
        out.push_back(value);
    };
    if (m.serviceCall != 0) put(1, m.serviceCall);
    if (!m.cassetteOut.empty()) put(2, *m.cassetteOut.begin());
    if (m.coverOpen != 0) put(5, m.coverOpen);
    if (m.cartridgeOut) put(6, 128);
    if (m.toner != Toner::Ok) put(7, m.toner == Toner::Empty ? 128 : 129);
    if (!m.paperOut.empty()) put(32, *m.paperOut.begin());
    if (m.jam != 0) put(33, m.jam);
    if (m.sizeError != 0) put(34, m.sizeError);
    if (m.mismatch != 0) put(35, m.mismatch);
    put(64, ModeValue(m, now));
    if (!m.owner.empty()) put(112, m.owner.rfind("lpt", 0) == 0 ? 129 : 128);
    if (!m.unreported.empty()) {
        const std::uint16_t page = m.unreported.front();
        m.unreported.pop_front();
        out.push_back(113);
        out.push_back(static_cast<std::uint8_t>(page & 0x7F));
        out.push_back(static_cast<std::uint8_t>((page >> 7) & 0x7F));
    }
    put(116, m.memory.empty() ? 128 : MemoryFull(m) ? 129 : 130);
    out.push_back(0);
    return out;
}

int PjlCode(const PrinterModel& m, Clock::time_point now) {
    // In the order of importance the host gives the conditions.
    if (m.cancelKey) return 10007;
    if (m.serviceCall != 0) return 40057;
    if (m.cartridgeOut) return 40010;
    if (m.coverOpen != 0) return 40021;
    if (m.jam != 0) return 40022;
    if (m.toner == Toner::Empty) return 99998;
    if (m.toner == Toner::Low) return 10006;
    if (!m.cassetteOut.empty()) return 12001;
    if (!m.paperOut.empty()) return 41000;
    if (m.mismatch != 0) return 30094;
    if (m.sizeError != 0) return 30096;
    if (MemoryFull(m)) return 32053;
    if (m.sleeping) return 40000;
    if (Warming(m, now)) return 10003;
    return m.printingSince ? 10051 : 10001;
}

std::vector<std::uint8_t> PjlStatus(int code) {
    char text[96];
    const int n = std::snprintf(text, sizeof text, "@PJL INFO STATUS\r\nCODE=%05d\r\nONLINE=TRUE\r\n\f", code);
    return std::vector<std::uint8_t>(text, text + n);
}

std::vector<std::uint8_t> StatusReply(PrinterModel& m, Clock::time_point now) {
    if (m.cancelKey) {
        m.cancelKey = false;
        return PjlStatus(10007);
    }
    if (m.form == StatusForm::Pjl) return PjlStatus(PjlCode(m, now));
    return BinaryStatus(m, now);
}

bool SetPrinter(PrinterModel& m, const std::vector<std::string>& args, Clock::time_point now, std::string& out) {
    const std::size_t n = args.size();
    const std::string what = n > 0 ? args[0] : "";
    const std::string a1 = n > 1 ? args[1] : "";
    auto number = [&](const std::string& w) { return ParseNumber(w); };
    bool ok = false;
    if (what == "mode" && n == 2 && (a1 == "ready" || a1 == "sleep")) {
        m.sleeping = a1 == "sleep";
        m.warmUntil.reset();
        ok = true;
    } else if (what == "mode" && n == 3 && a1 == "warmup" && number(args[2])) {
        m.sleeping = false;
        m.warmUntil = now + std::chrono::milliseconds(*number(args[2]));
        ok = true;
    } else if (what == "warmtime" && n == 2 && number(a1)) {
        m.warmTime = std::chrono::milliseconds(*number(a1));
        ok = true;
    } else if ((what == "cassette" || what == "paper") && n == 3 && Feeder(a1)) {
        auto& set = what == "cassette" ? m.cassetteOut : m.paperOut;
        const bool missing = what == "cassette" ? args[2] == "out" : args[2] == "empty";
        const bool present = what == "cassette" ? args[2] == "in" : args[2] == "loaded";
        if (missing) set.insert(*Feeder(a1));
        if (present) set.erase(*Feeder(a1));
        if (present && what == "paper" && m.paperOutOnSheetAt == *Feeder(a1)) m.paperOutOnSheet = 0;
        ok = missing || present;
    } else if (what == "paper" && n == 5 && Feeder(a1) && args[2] == "empty" && args[3] == "page" &&
               number(args[4]) && *number(args[4]) > 0) {
        // The feeder runs empty once the sheets before page K have been taken.
        m.paperOutOnSheet = static_cast<std::size_t>(*number(args[4]));
        m.paperOutOnSheetAt = *Feeder(a1);
        ok = true;
    } else if (what == "cover" && n == 3 && (a1 == "top" || a1 == "duplex") &&
               (args[2] == "open" || args[2] == "closed")) {
        m.coverOpen = args[2] == "closed" ? 0 : a1 == "top" ? 128 : 129;
        ok = true;
    } else if (what == "cartridge" && n == 2 && (a1 == "out" || a1 == "in")) {
        m.cartridgeOut = a1 == "out";
        ok = true;
    } else if (what == "toner" && n == 2 && (a1 == "ok" || a1 == "low" || a1 == "empty")) {
        m.toner = a1 == "ok" ? Toner::Ok : a1 == "low" ? Toner::Low : Toner::Empty;
        ok = true;
    } else if (what == "service" && n == 2 && (a1 == "clear" || (number(a1) && *number(a1) >= 128 && *number(a1) <= 135))) {
        m.serviceCall = a1 == "clear" ? 0 : static_cast<std::uint8_t>(*number(a1));
        ok = true;
    } else if ((what == "size" || what == "mismatch") && n == 2 && (a1 == "clear" || Feeder(a1))) {
        (what == "size" ? m.sizeError : m.mismatch) = a1 == "clear" ? 0 : *Feeder(a1);
        ok = true;
    } else if (what == "jam" && n == 2 && a1 == "clear") {
        m.jam = 0;
        m.jamOnSheet = 0;
        ok = true;
    } else if (what == "jam" && (n == 2 || (n == 4 && args[2] == "page" && number(args[3]) && *number(args[3]) > 0)) &&
               JamLocations().count(a1) != 0) {
        if (n == 2) m.jam = JamLocations().at(a1);
        if (n == 4) {
            m.jamOnSheet = static_cast<std::size_t>(*number(args[3]));
            m.jamOnSheetAt = JamLocations().at(a1);
        }
        ok = true;
    } else if (what == "memory" && n == 2 && number(a1) && *number(a1) > 0) {
        m.capacity = static_cast<std::size_t>(*number(a1));
        ok = true;
    } else if (what == "pagetime" && n == 2 && number(a1)) {
        m.pageTime = std::chrono::milliseconds(*number(a1));
        ok = true;
    } else if (what == "form" && n == 2 && (a1 == "binary" || a1 == "pjl")) {
        m.form = a1 == "pjl" ? StatusForm::Pjl : StatusForm::Binary;
        ok = true;
    } else if (what == "reply" && n == 2 && (a1 == "fail" || a1 == "clear")) {
        if (a1 == "fail") m.scripted.push_back(ScriptedReply{true, {}});
        if (a1 == "clear") m.scripted.clear();
        ok = true;
    } else if (what == "reply" && n >= 2) {
        ScriptedReply reply;
        ok = true;
        for (std::size_t i = 1; i < n && ok; ++i) {
            const std::string& h = args[i];
            ok = h.size() == 2 && std::isxdigit(static_cast<unsigned char>(h[0])) &&
                 std::isxdigit(static_cast<unsigned char>(h[1]));
            if (ok) reply.bytes.push_back(static_cast<std::uint8_t>(std::stoul(h, nullptr, 16)));
        }
        if (ok) m.scripted.push_back(std::move(reply));
    }
    if (!ok) {
        out = "usage: printer mode ready|sleep|warmup MS | warmtime MS | cassette FEEDER out|in | "
              "paper FEEDER empty [page K]|loaded | cover top|duplex open|closed | cartridge out|in | "
              "toner ok|low|empty | service 128..135|clear | size FEEDER|clear | mismatch FEEDER|clear | "
              "jam LOCATION [page K] | jam clear | memory PAGES | pagetime MS | form binary|pjl | "
              "reply HH... | reply fail|clear (FEEDER: manual, mpf, second; LOCATION: manual, mpf, second, "
              "duplex, drum, fuser, switchback)";
        return false;
    }
    out = "ok\n";
    return true;
}

std::string DescribeModel(const PrinterModel& m, Clock::time_point now) {
    std::ostringstream o;
    o << "mode " << (m.off ? "off" : m.sleeping ? "sleep" : Warming(m, now) ? "warming up" : m.printingSince ? "printing" : "ready");
    if (m.serviceCall != 0) o << ", service call " << int(m.serviceCall);
    for (auto f : m.cassetteOut) o << ", no cassette " << FeederName(f);
    for (auto f : m.paperOut) o << ", paper out " << FeederName(f);
    if (m.coverOpen != 0) o << ", cover open " << (m.coverOpen == 128 ? "top" : "duplex");
    if (m.cartridgeOut) o << ", no cartridge";
    if (m.toner != Toner::Ok) o << ", toner " << (m.toner == Toner::Low ? "low" : "empty");
    if (m.sizeError != 0) o << ", paper size error " << FeederName(m.sizeError);
    if (m.mismatch != 0) o << ", paper mismatch " << FeederName(m.mismatch);
    if (m.jam != 0) o << ", jam " << int(m.jam);
    if (m.jamOnSheet != 0) o << ", jam due on page " << m.jamOnSheet;
    if (m.paperOutOnSheet != 0)
        o << ", paper out " << FeederName(m.paperOutOnSheetAt) << " due on page " << m.paperOutOnSheet;
    o << "; memory " << m.memory.size() << " of " << m.capacity << " pages; printed " << m.printed
      << "; page time " << m.pageTime.count() << " ms; form " << (m.form == StatusForm::Pjl ? "pjl" : "binary");
    if (!m.owner.empty()) o << "; job on " << m.owner;
    o << "\n";
    return o.str();
}

}  // namespace mfpsim::print
