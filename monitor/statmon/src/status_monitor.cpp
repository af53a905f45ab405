/*
 * Follows the printer's state for the language monitor and the user, driven by timer ticks, posted
 * status words and the status window's buttons. A tick checks the watched queue and, outside job
 * mode, may print a status query; a status word is split into currentState_ and currentValue_ and
 * passed to Show, which sets queue flags, window and texts. Answers go back through keys in the
 * exchange file. All endings pass through EndProgram, whose ended_ flag makes the event handlers
 * ignore whatever arrives later.
 */
#include "status_monitor.h"

#include "printer_name.h"
#include "status_link.h"
#include "status_texts.h"
#include "win/spooler.h"

namespace statmon {

using namespace statuslink;

namespace {

// Folds ASCII letters only; other characters must match exactly in SameName.
char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// Judges by the first three letters in either case: "LPT1:" and "usb001" pass, "FILE:" does not.
bool PortWithStatus(const std::u16string& port) {
    if (port.size() < 3) return false;
    const std::u16string first{Fold(port[0]), Fold(port[1]), Fold(port[2])};
    return first == u"LPT" || first == u"USB";
}

}  // namespace

// The whole command line must equal the token; one extra character means interactive mode.
bool IsJobMode(const std::string& commandLine, const std::string& token) { return commandLine == token; }

StatusMonitor::StatusMonitor(Services services, Options options) : s_(services), options_(options) {}

// The keys of one event go to the file together: one rewrite of the file
// instead of one per key, and the language monitor never reads a new state
// beside an old button.
void StatusMonitor::WriteButtonEvent(int button) {
    // The value goes in the high word and the state in the low one: value 2 with state 3 is
    // written as 131075. Callers must therefore write the event before they clear either field.
    s_.file.WriteKeys({{kButtonSection, "PrinterStatus", std::to_string((currentValue_ << 16) | currentState_)},
                       {kButtonSection, "ButtonStatus", std::to_string(button)}});
}

void StatusMonitor::WriteReady() {
    s_.file.WriteKeys({{kButtonSection, "PrinterStatus", std::to_string(kStateMode)},
                       {kButtonSection, "ValueCode", std::to_string(kModeReady)},
                       {kButtonSection, "ButtonStatus", std::to_string(kButtonNone)}});
}

void StatusMonitor::WritePrinterStatus(int state, int value) {
    s_.file.WriteKeys({{kPrinterStatusSection, "CurrentPrinterStatus", std::to_string(state)},
                       {kPrinterStatusSection, "ValueCode", std::to_string(value)}});
}

void StatusMonitor::EndProgram() {
    if (ended_) return;
    // Set before the clean-up, so a nested or later call cannot run it twice.
    ended_ = true;
    OnDestroy();
    s_.windows.Quit();
}

void StatusMonitor::OnCreate() {
    WriteReady();
    shownValid_ = false;
    // The first tick runs at once, the others every 3 seconds.
    s_.windows.PostToSelf(WM_TIMER, kFromStatusMonitor, 0);
    s_.windows.StartTimer(kTimerMs);
}

void StatusMonitor::OnDestroy() {
    s_.windows.StopTimer();
    s_.file.Write(kJobSection, "QueryJob", std::to_string(kQueryJobNone));
}

// Decoded afresh on each call, so a name changed in the file counts from the next use.
std::u16string StatusMonitor::WatchedPrinter() {
    const std::string hex = s_.file.Read(kPrinterSection, "PrinterName", "", kPrinterNameHexSize);
    return DecodePrinterName(hex, options_.ntFamily);
}

bool StatusMonitor::Usable(const std::u16string& printer, DWORD* jobs) {
    // Zeroed first, so a missing name or an unreadable queue leaves a count of 0.
    if (jobs != nullptr) *jobs = 0;
    if (printer.empty()) return false;
    const std::optional<QueueInfo> queue = s_.spooler.Queue(printer);
    if (!queue) return false;
    if (jobs != nullptr) *jobs = queue->jobs;
    return PortWithStatus(queue->port) && (queue->attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI) != 0 &&
           (queue->attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) == 0 && (queue->status & PRINTER_STATUS_PAUSED) == 0;
}

bool StatusMonitor::QueueIdle(const std::u16string& printer) {
    if (printer.empty()) return false;
    const auto jobs = s_.spooler.Jobs(printer);
    // A queue that cannot be read counts as busy, which keeps StatusQuery from printing into it.
    return jobs && jobs->empty();
}

void StatusMonitor::JobControl(DWORD command) {
    const std::u16string printer = WatchedPrinter();
    // A cancel clears the queue's status flags even when no job is found to cancel below.
    if (command == JOB_CONTROL_CANCEL) SetStatusFlags(kStateMode, kModeReady);
    if (printer.empty()) return;
    const auto jobs = s_.spooler.Jobs(printer);
    if (!jobs || jobs->empty()) return;
    // The job the language monitor is printing when the queue lists it;
    // else the queue's first.
    const DWORD printing = static_cast<DWORD>(s_.file.ReadInt(kJobSection, "JobID", 0));
    // With jobs 7 and 9 queued, JobID 9 picks 9; a JobID of 0 or one not in the list picks 7.
    DWORD id = jobs->front();
    for (DWORD job : *jobs)
        if (printing != 0 && job == printing) id = job;
    s_.spooler.ControlJob(printer, id, command);
}

void StatusMonitor::SetStatusFlags(DWORD state, DWORD value) {
    const std::optional<DWORD> flags = StatusFlagsFor(state, value);
    // settingFlags_ turns away a second call that arrives while SetStatus is still running.
    if (!flags || settingFlags_) return;
    settingFlags_ = true;
    const std::u16string printer = WatchedPrinter();
    if (!printer.empty()) s_.spooler.SetStatus(printer, *flags);
    settingFlags_ = false;
}

void StatusMonitor::ScanPrinters() {
    const std::u16string printer = WatchedPrinter();
    const int query = s_.file.ReadInt(kJobSection, "QueryJob", 0);
    const auto printers = s_.spooler.LocalPrinters();
    if (!printers || printers->empty()) return;
    // The watched printer counts once, by its whole name: a copy of the
    // queue with a longer name is another printer.
    DWORD count = 0;
    for (const std::u16string& name : *printers) {
        if (printer.empty() || !SameName(name, printer)) continue;
        DWORD jobs = 0;
        if (Usable(printer, &jobs)) count = jobs;
        break;
    }
    // A pending query is expected to be the queue's only job. Any other count, including the 0 of
    // an unlisted or unusable printer, ends the query mark and clears the flags.
    if (query != 0 && count != 1) {
        SetStatusFlags(kStateMode, kModeReady);
        s_.file.Write(kJobSection, "QueryJob", std::to_string(kQueryJobNone));
    }
}

bool StatusMonitor::HandshakeVisible() {
    const unsigned long long start = s_.clock.Now();
    for (;;) {
        // Read before the time is checked, so the key is read at least once and once more after
        // the last sleep.
        if (s_.file.ReadInt(kJobSection, "QueryJob", 0) == QueryJobHandshake) return true;
        if (s_.clock.Now() - start >= kHandshakeWaitMs) return false;
        s_.clock.Sleep(kHandshakeStepMs);
    }
}

void StatusMonitor::StatusQuery() {
    std::u16string printer = WatchedPrinter();
    if (!QueueIdle(printer) || s_.file.ReadInt(kJobSection, "LMRun", 0) != 0) return;
    s_.file.Write(kJobSection, "QueryJob", std::to_string(QueryJobHandshake));
    // A handshake that never reads back would turn a later job into a query.
    if (!HandshakeVisible()) {
        s_.file.Write(kJobSection, "QueryJob", std::to_string(kQueryJobNone));
        return;
    }
    // Checked again because a job may have entered the queue, or the language monitor started,
    // during the wait for the handshake.
    if (!QueueIdle(printer) || s_.file.ReadInt(kJobSection, "LMRun", 0) != 0) {
        s_.file.Write(kJobSection, "QueryJob", std::to_string(kQueryJobNone));
        return;
    }
    printer = WatchedPrinter();
    // After a successful start QueryJob stays set; ScanPrinters clears it on a later tick when the
    // job count is no longer 1.
    if (!s_.query.PrintQueryJob(printer)) s_.file.Write(kJobSection, "QueryJob", std::to_string(kQueryJobNone));
}

void StatusMonitor::OnTimer() {
    if (ended_) return;
    ScanPrinters();
    if (!options_.testMode && !Usable(WatchedPrinter())) {
        // Posted as if the language monitor had reported it, so a pause takes the usual way
        // through OnStatus, which drops the repeats of later ticks.
        s_.windows.PostToSelf(WM_LM2SM_STATUS, kFromStatusMonitor, kPauseStatus);
        return;
    }
    if (!options_.jobMode && !stopped_ && !options_.testMode) StatusQuery();
}

void StatusMonitor::OnJobClosed() {
    if (ended_) return;
    WriteReady();
    SetStatusFlags(kStateMode, kModeReady);
    // Outside job mode the program goes on watching after the job.
    if (options_.jobMode) EndProgram();
}

void StatusMonitor::OnStatus(LPARAM lParam) {
    // A manual duplex pause holds while it is the current state, so later reports cannot replace
    // what the window says.
    if (ended_ || currentState_ == kStateManualDuplexPause) return;
    const DWORD word = static_cast<DWORD>(lParam);
    // A page report tells of a printed page, not of a state of the printer:
    // the window, its texts and the state that Continue and the button
    // events answer for all stay as they are.
    if ((word & 0xFFFFu) == static_cast<DWORD>(kStatePageReport)) return;
    // 0x00020003 means state 3 with value 2. Both fields are set before the repeat check, so even
    // a repeated report restores a state that was reset to 0.
    currentState_ = word & 0xFFFFu;
    currentValue_ = (word >> 16) & 0xFFFFu;
    // Without this check each repeated report would beep again and rewrite the button keys.
    if (shownValid_ && currentState_ == shownState_ && currentValue_ == shownValue_) return;
    if (currentState_ == kStateCancelledOnDevice) {
        Show(false);
        return;
    }
    WriteButtonEvent(kButtonNone);
    // Kept aside because Show may reset currentState_ to 0, and the repeat check needs the state
    // as it was reported.
    const DWORD state = currentState_, value = currentValue_;
    Show(true);
    shownValid_ = true;
    shownState_ = state;
    shownValue_ = value;
}

void StatusMonitor::Show(bool popup) {
    const DWORD state = currentState_, value = currentValue_;
    // Skipped for a cancel on the device, where JobControl resets the flags itself.
    if (popup) SetStatusFlags(state, value);
    if (state == kStateCancelledOnDevice) {
        JobControl(JOB_CONTROL_CANCEL);
        s_.windows.CloseStatusWindow();
        WriteButtonEvent(kButtonDelete);
        EndProgram();
        return;
    }
    if (!s_.windows.StatusWindowOpen()) {
        const bool quietMode = state == kStateMode && (value == kModeWarmUp || value == kModeWarmingUp ||
                                                       value == kModeReady || value == kModePrinting);
        // In job mode these routine modes do not open a window, though they do update one already
        // open. Ready returns here too, so without a window it is OnJobClosed that ends the
        // program.
        if (options_.jobMode && (!popup || quietMode)) {
            currentState_ = 0;
            return;
        }
        s_.windows.OpenStatusWindow();
    }
    if (popup) {
        s_.windows.Beep();
        s_.windows.EnableContinue(ContinueAllowed(state, value));
    }
    if (state == kStateMode && value == kModeReady) {
        JobControl(JOB_CONTROL_RESUME);
        // Replaces the button event that OnStatus wrote just before with the plain ready state.
        WriteReady();
        if (options_.jobMode) {
            EndProgram();
            return;
        }
    }
    // From now on OnTimer prints no more status queries; its queue checks go on.
    if (state == kStatePowerOrCable && !options_.jobMode) stopped_ = true;
    const StatusText text = TextFor(state, value);
    s_.windows.SetTexts(text.title, text.detail);
}

void StatusMonitor::OnContinue() {
    if (ended_) return;
    JobControl(JOB_CONTROL_RESUME);
    WriteButtonEvent(kButtonContinue);
    if (options_.jobMode) {
        // Closed without the close routine's writes: its 65534 would
        // overwrite the ready state written here.
        s_.windows.CloseStatusWindow();
        WriteButtonEvent(kButtonContinue);
        WritePrinterStatus(kStateMode, kModeReady);
        currentValue_ = 0;
        shownValid_ = false;
    }
    // Tested before the state is cleared, and written before EndProgram, so the key is in the file
    // when the program ends.
    if (ContinueGoState(currentState_)) {
        s_.file.Write(kButtonSection, "ContinueGo", "1");
        currentState_ = 0;
    }
    if (options_.jobMode) EndProgram();
}

void StatusMonitor::OnDelete() {
    if (ended_) return;
    WriteButtonEvent(kButtonDelete);
    JobControl(JOB_CONTROL_CANCEL);
    // Outside job mode the window stays open and the program keeps watching.
    if (options_.jobMode) OnCloseWindow();
}

void StatusMonitor::OnCloseWindow() {
    if (ended_) return;
    s_.windows.CloseStatusWindow();
    // Written while currentState_ and currentValue_ still hold the last report, as both are packed
    // into the event.
    WriteButtonEvent(kButtonCloseBox);
    EndProgram();
    currentValue_ = 0;
    shownValid_ = false;
    // Comes last, so CurrentPrinterStatus is left telling that the monitor is closed.
    WritePrinterStatus(kStateMonitorClosed, 0);
}

}  // namespace statmon
