/*
 * Swaps settings in the queue's own record for the lifetime of one object. The constructor reads
 * the record, keeps the old values, writes the new ones and holds on to the block and the handle;
 * Restore puts the old values into that same block and writes it again. Each early return in the
 * constructor leaves changed_ false, so Restore then only releases what was obtained.
 */
#include "copy_queue_settings.h"

#include "win/memory.h"
#include "win/spooler.h"

namespace velto {

namespace {

constexpr DWORD kSetStatus = 4;  // the command SetPrinterA gets at level 2

}  // namespace

SHORT CopyPaperSize(int scanSizeIndex) {
    switch (scanSizeIndex) {
        case 1: return DMPAPER_LETTER;
        case 2: return DMPAPER_B5;
        case 3: return DMPAPER_A5;
        default: return DMPAPER_A4;
    }
}

QueueCopySettings::QueueCopySettings(const std::string& printerName, int scale, int scanSizeIndex) {
    std::string name = printerName;
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(name.data(), &printer_, &defaults)) {
        printer_ = nullptr;
        return;
    }
    DWORD needed = 0;
    // Asked only for the size: with no buffer the call fails but fills in needed.
    GetPrinterA(printer_, 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2A)) return;
    memory_ = GlobalAlloc(GHND, needed);
    if (memory_ == nullptr) return;
    auto* info = static_cast<PRINTER_INFO_2A*>(GlobalLock(memory_));
    if (info == nullptr) return;
    // Only a record read whole that holds a settings record is changed:
    // writing back anything else would put a blank record into the queue.
    if (!GetPrinterA(printer_, 2, reinterpret_cast<LPBYTE>(info), needed, &needed) || info->pDevMode == nullptr) {
        GlobalUnlock(memory_);
        return;
    }
    auto* dm = static_cast<DEVMODEA*>(info->pDevMode);
    scale_ = dm->dmScale;
    paper_ = dm->dmPaperSize;
    copies_ = dm->dmCopies;
    // Kept as well, because the bits added below may not have been set before.
    fields_ = dm->dmFields;
    dm->dmScale = SHORT(scale);
    dm->dmCopies = 1;
    dm->dmPaperSize = CopyPaperSize(scanSizeIndex);
    // A driver heeds a field only when its bit is set; the other bits stay as they were.
    dm->dmFields |= DM_SCALE | DM_COPIES | DM_PAPERSIZE;
    changed_ = SetPrinterA(printer_, 2, reinterpret_cast<LPBYTE>(info), kSetStatus) != FALSE;
    GlobalUnlock(memory_);
}

QueueCopySettings::~QueueCopySettings() { Restore(); }

void QueueCopySettings::Restore() {
    if (changed_) {
        // Cleared first, so the destructor running after an explicit Restore does not write again.
        changed_ = false;
        auto* info = static_cast<PRINTER_INFO_2A*>(GlobalLock(memory_));
        if (info != nullptr) {
            auto* dm = static_cast<DEVMODEA*>(info->pDevMode);
            dm->dmScale = scale_;
            dm->dmPaperSize = paper_;
            dm->dmCopies = copies_;
            dm->dmFields = fields_;
            SetPrinterA(printer_, 2, reinterpret_cast<LPBYTE>(info), kSetStatus);
            GlobalUnlock(memory_);
        }
    }
    if (memory_ != nullptr) GlobalFree(memory_);
    memory_ = nullptr;
    if (printer_ != nullptr) ClosePrinter(printer_);
    printer_ = nullptr;
}

}  // namespace velto
