/*
 * Runs a copy job: scans pages, composes them onto sheets where several share one, saves each
 * finished sheet as an image file and hands the files to the printer. Run repeats RunBatch while a
 * batch ended for lack of disk room and paper remains, and turns an exception into a failed result
 * with the panel enabled again. The batch's folder, file list and sheet are members rather than
 * locals, so that Run can clear them after an exception. A batch deletes its files after
 * PrintCopyPages has returned, not before.
 */
#include "copy_job.h"

#include <new>
#include <optional>
#include <vector>

#include "destinations/copy_presets.h"
#include "destinations/registry_read.h"
#include "driver_binding/twain_key.h"
#include "error_message.h"
#include "imaging/image_files.h"
#include "imaging/page_ops.h"
#include "scan_to_job.h"
#include "scan_to_values.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/spooler.h"
#include "win/system.h"

namespace velto {

namespace {

constexpr int kBusinessCard = 4;
constexpr int kColour = 2;
constexpr int kBatchFolderTries = 1000;

// A failed version query counts as the older family, which makes PrinterThere ask for a default
// printer as well.
bool NtFamily() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    return GetVersionExA(&info) && info.dwPlatformId == 2;
}

// ASCII letters folded to lower case; the trail byte of a double-byte character kept.
std::string Folded(const std::string& text) {
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        // A trail byte can have the value of an ASCII letter; folding it would turn the character
        // into another one.
        if (IsDBCSLeadByte(c)) ++i;
        else if (c >= 'A' && c <= 'Z') out[i] = char(c - 'A' + 'a');
    }
    return out;
}

// The printers' records of EnumPrintersA: first the size, then the data.
std::vector<BYTE> EnumeratePrinters(DWORD flags, DWORD level, DWORD& count) {
    DWORD needed = 0;
    count = 0;
    EnumPrintersA(flags, nullptr, level, nullptr, 0, &needed, &count);
    if (needed == 0) return {};
    // The records hold pointers to strings inside this same buffer, so it must outlive every use
    // of them. If the list grows between the two calls, the second one fails and the result is an
    // empty list.
    std::vector<BYTE> buffer(needed);
    if (!EnumPrintersA(flags, nullptr, level, buffer.data(), needed, &needed, &count)) {
        count = 0;
        return {};
    }
    return buffer;
}

// The older systems also need a default printer with a real name.
bool DefaultPrinterThere() {
    DWORD count = 0;
    const std::vector<BYTE> buffer = EnumeratePrinters(PRINTER_ENUM_DEFAULT, 5, count);
    if (count == 0) return false;
    const auto* info = reinterpret_cast<const PRINTER_INFO_5A*>(buffer.data());
    return info->pPrinterName != nullptr && std::string(info->pPrinterName).size() > 2;
}

std::string FileName(const std::string& folder, int n, int imageType) {
    return folder + std::to_string(n) + (imageType == kColour ? ".jpg" : ".tif");
}

}  // namespace

CopyEntry ReadCopyEntry(const destinations::SettingsFile& settings, int copyMode) {
    CopyEntry e;
    // The "copy" section maps the copy mode to the index of its chosen preset, 0 when nothing is
    // stored; the remaining fields come from that preset.
    e.CopyIndex = settings.ReadInteger("copy", std::to_string(copyMode), 0);
    const destinations::CopyPreset preset = destinations::ReadCopyPreset(settings, copyMode, e.CopyIndex);
    e.ScanImageType = preset.imageType;
    e.ScanSizeIndex = preset.scanSize;
    e.ScanDpi = ResolutionDpi(preset.resolution);
    e.ScanBrightness = ToneValue(preset.brightness);
    e.ScanContrast = ToneValue(preset.contrast);
    e.Collate = preset.collate;
    e.Copies = preset.copyPage;
    e.Scale = preset.scale;
    return e;
}

std::string DevicePrinterName() {
    const destinations::RegistryText wanted =
        destinations::ReadRegistryText(HKEY_LOCAL_MACHINE, kTwainKey, "PRINTER_NAME");
    DWORD count = 0;
    const std::vector<BYTE> buffer = EnumeratePrinters(PRINTER_ENUM_LOCAL, 2, count);
    if (wanted.status != ERROR_SUCCESS) return {};
    return MatchDevicePrinter(reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data()), count, wanted.text);
}

// Compares names without regard to ASCII case and accepts only ports that begin with "usb": USB001
// qualifies, LPT1: does not. The search runs to the end, so the last match wins, and the name is
// returned in the printer's own spelling. An empty result means no match.
std::string MatchDevicePrinter(const PRINTER_INFO_2A* printers, DWORD count, const std::string& wanted) {
    if (wanted.empty()) return {};
    const std::string name = Folded(wanted);
    std::string found;
    for (DWORD i = 0; i < count; ++i) {
        if (printers[i].pPrinterName == nullptr || printers[i].pPortName == nullptr) continue;
        const std::string port = Folded(printers[i].pPortName);
        if (Folded(printers[i].pPrinterName) == name && port.compare(0, 3, "usb") == 0)
            found = printers[i].pPrinterName;
    }
    return found;
}

// The result ends in a backslash on each path, since callers append names directly. The pictures
// folder is taken only if it exists as a directory; otherwise the temporary folder serves.
std::string CopyTempFolder(const std::string& productName) {
    if (!NtFamily()) return "c:\\" + productName + "\\";
    char path[MAX_PATH] = {};
    if (SHGetSpecialFolderPathA(nullptr, path, CSIDL_MYPICTURES, FALSE) && path[0] != 0) {
        const DWORD attributes = GetFileAttributesA(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return std::string(path) + "\\";
    }
    char temp[MAX_PATH] = {};
    const DWORD n = GetTempPathA(sizeof temp, temp);
    // GetTempPathA returns the size it needs when the buffer is too small, so n must be checked
    // against the buffer before it is used as a length.
    std::string folder = n > 0 && n < sizeof temp ? std::string(temp, n) : "c:\\";
    if (folder.back() != '\\') folder += '\\';
    return folder;
}

// The code is kept as well as returned, because Run's exception handler picks its message by the
// last status read.
BYTE CopyJob::ReadStatus() {
    lastStatus_ = driver_.StatusCode();
    return lastStatus_;
}

bool CopyJob::FeederHasPaper() {
    // The lock is held over both the test of the function pointer and the call through it. A
    // driver without the function is treated as having an empty feeder.
    auto lock = driver_.Lock();
    if (!driver_.Functions().GetADFStatus) return false;
    BYTE status = 0;
    driver_.Functions().GetADFStatus(&status);
    return status != 0;
}

bool CopyJob::PrinterThere() {
    // The name goes to the view even when the check below fails; RunBatch reads it back from
    // there.
    view_.SetPrinterText(DevicePrinterName());
    if (!NtFamily() && !DefaultPrinterThere()) return false;
    return !view_.PrinterText().empty();
}

void CopyJob::RemoveBatchFolder() {
    // RemoveDirectoryA removes only an empty folder, so the files go first. Clearing batchFolder_
    // afterwards matters too: the next batch creates a folder only while that name is empty. With
    // nothing to remove the call does nothing.
    for (const std::string& file : batchFiles_) DeleteFileA(file.c_str());
    batchFiles_.clear();
    if (!batchFolder_.empty()) RemoveDirectoryA(batchFolder_.c_str());
    batchFolder_.clear();
}

CopyJobResult CopyJob::Run(int copyMode) {
    CopyJobResult result;
    view_.PanelBorderIcons(false);
    view_.RepaintPanel();
    lastStatus_ = kStatusNoError;
    try {
        BatchEnd end = BatchEnd::NextBatch;
        while (end == BatchEnd::NextBatch) end = RunBatch(copyMode, result);
        view_.PanelBorderIcons(true);
        view_.RepaintPanel();
        // A batch that found no printer ends the job without FinishJob.
        if (end == BatchEnd::Done) view_.FinishJob();
    } catch (...) {
        // The batch's files are ours alone: they go with the failed job.
        RemoveBatchFolder();
        Sheet.Reset();
        view_.DestroyProgress();
        view_.ShowText(lastStatus_ == kStatusFeederEmpty ? kScanToJobTexts.scannerNotReady : kCopyJobTexts.copyError,
                       kStyleError);
        view_.EnablePanel(true);
        view_.PanelBorderIcons(true);
        view_.RepaintPanel();
        result.Failed = true;
    }
    return result;
}

CopyJob::BatchEnd CopyJob::RunBatch(int copyMode, CopyJobResult& result) {
    Sheet.Reset();
    int sheetCounter = 1;
    ++result.Batches;

    if (driver_.ScannerConnected == 0) {
        driver_.UnloadScannerDriver();
        driver_.ShowDriverProgress = 1;
        // The reload shows its own progress and messages; the job goes on either way.
        driver_.OpenScannerDriver();
    }
    ReadStatus();
    if (!PrinterThere()) {
        view_.ShowText(kCopyJobTexts.noPrinter, kStyleError);
        return BatchEnd::NoPrinter;
    }
    // The whole queue name goes to the printing, however long it is.
    const std::string printerName = view_.PrinterText();

    const CopyEntry entry = ReadCopyEntry(settings_, copyMode);
    view_.ShowCopySettings(entry);
    const bool card = entry.ScanSizeIndex == kBusinessCard;
    // The card size decides before the copy mode does. In mode 1 the layout is computed but not
    // used, as pages are saved uncomposed.
    const SheetLayout layout =
        card ? SheetLayout::Card : copyMode == 2 ? SheetLayout::TwoUp : SheetLayout::FourUp;

    int page = 1;
    view_.CreateProgress();

    // A folder of our own for this batch's files, beside the user's files
    // but never over them.
    const std::string base = CopyTempFolder(productName_);
    MakeFolders(base);
    // CreateDirectoryA fails on a name already taken, so an existing ~copy1 leads to ~copy2, and
    // so on. If no try succeeds, the scan loop is skipped.
    for (int n = 1; n <= kBatchFolderTries && batchFolder_.empty(); ++n) {
        const std::string folder = base + "~copy" + std::to_string(n);
        if (CreateDirectoryA(folder.c_str(), nullptr)) batchFolder_ = folder;
    }
    bool stopped = batchFolder_.empty();
    if (stopped) view_.ShowText(kCopyJobTexts.copyError, kStyleError);
    const std::string folder = batchFolder_ + "\\";

    bool roomLimited = false;
    long roomCount = 0;
    bool atRoomLimit = false;
    bool nextBatch = false;
    int cardPieces = 0;
    while (!stopped) {
        if (ScannerWindowOpen()) {
            view_.ShowText(kJobCheckTexts.driverBusy, kStyleInformation);
            break;
        }
        // Remembered for the end of the loop: in mode 1 a page may be scanned with the feeder
        // empty, and such a page is the only one of its batch.
        const bool feederPage = FeederHasPaper();
        if (!feederPage && copyMode != 1) {
            // 2-up, 4-up and card copies take every page from the feeder.
            view_.ShowStatus(kStatusFeederEmpty, kStyleInformation);
            break;
        }
        view_.SetStatusLabel(view_.Text(kScanToJobTexts.scanning) + "...Page" + std::to_string(page));
        view_.EnablePanel(false);

        if (!roomLimited) {
            const std::optional<long> pageKb = PageEstimateKb(entry.ScanSizeIndex, entry.ScanImageType, entry.ScanDpi);
            const std::optional<unsigned long long> freeKb = FreeKb(base);
            if (pageKb && freeKb && *pageKb > 0) {
                // With 5000 KB free and 1000 KB a page before page 1, room is 5. If that is below
                // kRoomLimit, roomCount becomes 5 and the limit is met after page 5, when page + 1
                // is 6. Once set, the count stands for the rest of the batch. When either figure
                // is unknown, no limit is applied.
                const unsigned long long room = *freeKb / static_cast<unsigned long long>(*pageKb);
                if (room < 2) {
                    view_.ShowText(kJobCheckTexts.noDiskRoom, kStyleInformation);
                    break;
                }
                if (room < static_cast<unsigned long long>(kRoomLimit)) {
                    roomLimited = true;
                    roomCount = static_cast<long>(room);
                }
            }
        }

        PageImage image;
        if (view_.ScanOnePage(entry, image) <= 0) {
            if (view_.ProgressExists()) view_.CloseProgress();
            break;
        }
        ++result.PagesScanned;
        if (copyMode == 1) {
            // One piece equals the copy mode here, so the test below saves each page as a sheet of
            // its own.
            Sheet.SheetPieces = 1;
        } else {
            // The exception goes to Run, which deletes the batch's files; nothing of this batch is
            // printed.
            if (!ComposeNUpPage(layout, Sheet, image)) throw std::bad_alloc();
            // Taken before SheetPieces may be raised to the copy mode below. Three cards in mode 4
            // leave cardPieces at 3 while SheetPieces becomes 4. A later sheet overwrites it, so
            // the printer gets the count of the last sheet composed.
            if (card) cardPieces = Sheet.SheetPieces;
        }

        const bool paperLeft = FeederHasPaper();
        atRoomLimit = roomLimited && page + 1 > roomCount;
        // An empty feeder completes the sheet; so does the room limit, since
        // the pages on it have already gone through the feeder.
        if ((!paperLeft || atRoomLimit) && copyMode != 1) Sheet.SheetPieces = copyMode;

        if (Sheet.SheetPieces == copyMode) {
            PageImage turned;
            PageImage* record = &image;
            if (card && copyMode == 2) {
                if (!plat::imaging::RotateQuarter(image, turned)) throw std::bad_alloc();
                record = &turned;
            }
            record->XResolution = record->YResolution = entry.ScanDpi;
            // Mode 1 numbers files by page, the other modes by sheet: eight pages in mode 4 give
            // files 1 and 2.
            const std::string name = FileName(folder, copyMode == 1 ? page : sheetCounter, entry.ScanImageType);
            plat::imaging::SaveOptions options;
            options.qualityFactor = 0;
            const int saved = plat::imaging::SaveImage(
                *record, name,
                entry.ScanImageType == kColour ? plat::imaging::FileFormat::Jpeg : plat::imaging::FileFormat::Tiff,
                options);
            if (copyMode != 1) {
                Sheet.Reset();
                ++sheetCounter;
            }
            if (saved != plat::imaging::kSaveOk) {
                // What was saved before is printed; this sheet is lost.
                view_.ShowText(kCopyJobTexts.copyError, kStyleError);
                result.Failed = true;
                break;
            }
            batchFiles_.push_back(name);
        }
        image.Free();

        // Tested before the room limit, so a cancelled job starts no further batch. Sheets already
        // saved are still printed below; an unfinished one is dropped.
        if (view_.TakeCancelled()) break;
        ++page;
        if (atRoomLimit) {
            nextBatch = true;
            break;
        }
        const BYTE status = ReadStatus();
        // Going on takes three things: paper seen after the scan, no error status, and a page that
        // itself came from the feeder.
        if (!(paperLeft && status == kStatusNoError && feederPage)) break;
    }

    // Every way out of the loop other than an exception leads here, so the request may hold fewer
    // files than planned, or none.
    CopyPrintRequest request;
    request.PrinterName = printerName;
    request.FileCount = int(batchFiles_.size());
    request.CardPieces = cardPieces;
    request.Files = batchFiles_;
    request.CopyMode = copyMode;
    request.Copies = entry.Copies;
    request.Scale = entry.Scale;
    request.Collate = entry.Collate;
    request.ScanDpi = entry.ScanDpi;
    request.ScanSizeIndex = entry.ScanSizeIndex;
    // Passed by address, so the sheet must stay untouched until PrintCopyPages returns; it is
    // reset only afterwards.
    request.Sheet = &Sheet;
    if (!printer_.PrintCopyPages(request)) {
        view_.ShowText(kCopyJobTexts.copyError, kStyleError);
        result.Failed = true;
    }
    // Counts the files handed over, whether or not the printing succeeded.
    result.FilesPrinted.push_back(request.FileCount);
    // Deleting the files before a following batch also gives back the disk room that batch will
    // measure.
    RemoveBatchFolder();

    Sheet.Reset();
    if (view_.ProgressExists()) view_.CloseProgress();
    view_.EnablePanel(true);
    view_.DestroyProgress();

    // Only a batch that stopped at the disk's room goes on with the paper left.
    return nextBatch && FeederHasPaper() ? BatchEnd::NextBatch : BatchEnd::Done;
}

}  // namespace velto
