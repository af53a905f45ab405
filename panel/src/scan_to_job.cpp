/*
 * Carries out one scan-to job: it readies the driver, scans page after page, saves them and hands
 * the first file on. Run wraps RunSteps so that an exception still gives the panel back. RunSteps
 * loops over scanning, SaveOnePage and the feeder check; SaveOnePage adds the page to one shared
 * PDF or has SavePageFile write a separate file. SavedFileName, FeederScan, lastStatus_ and
 * pdfStarted_ carry state between these methods, and Run resets the last two at the start.
 */
#include "scan_to_job.h"

#include <exception>

#include "error_message.h"
#include "pdf/pdf_writer.h"
#include "win/codepage.h"
#include "win/files.h"

namespace velto {

namespace {

// ASCII letters lowered; the trail byte of a double-byte character is kept.
std::string Lower(const std::string& text) {
    std::string out = text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (IsDBCSLeadByte(c)) {
            // In code pages such as Shift-JIS a trail byte can have the value of an ASCII capital,
            // and lowering it would turn the character into another one.
            ++i;
        } else if (c >= 'A' && c <= 'Z') {
            out[i] = char(c - 'A' + 'a');
        }
    }
    return out;
}

bool FileExists(const std::string& name) { return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

int PageKind(int bitsPerPixel) { return bitsPerPixel == 1 ? 0 : bitsPerPixel <= 8 ? 1 : 2; }

}  // namespace

// Recurses up to the nearest existing ancestor and creates folders on the way back: for C:\a\b
// with neither present, C:\a is made first. The recursion stops below a drive colon or a leading
// slash, and an existing name counts only if it is a folder.
bool MakeFolders(const std::string& folder) {
    std::string path = folder;
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const auto slash = path.find_last_of("\\/");
    if (slash != std::string::npos && slash > 0 && path[slash - 1] != ':' && !MakeFolders(path.substr(0, slash)))
        return false;
    return CreateDirectoryA(path.c_str(), nullptr) || (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

BYTE ScanToJob::ReadStatus() {
    // The code is kept as well as returned, because Run picks its message after an exception from
    // lastStatus_.
    lastStatus_ = driver_.StatusCode();
    return lastStatus_;
}

bool ScanToJob::FeederHasPaper() {
    auto lock = driver_.Lock();
    // A driver without this function counts as an empty feeder, so the job ends after a single
    // page.
    if (!driver_.Functions().GetADFStatus) return false;
    BYTE status = 0;
    driver_.Functions().GetADFStatus(&status);
    return status != 0;
}

ScanToResult ScanToJob::Run(const ScanToRequest& request) {
    view_.PanelBorderIcons(false);
    view_.RepaintPanel();
    lastStatus_ = kStatusNoError;
    pdfStarted_ = false;
    try {
        return RunSteps(request);
    } catch (...) {
        // Nothing is delivered; the panel is given back.
        if (pdfStarted_) plat::pdf::pdfEndFile();
        view_.DestroyProgress();
        view_.ShowText(lastStatus_ == kStatusNotReady ? kScanToJobTexts.scannerNotReady : kScanToJobTexts.scanError,
                       kStyleError);
        view_.EnablePanel(true);
        view_.PanelBorderIcons(true);
        view_.RepaintPanel();
        // A fresh result, so pages and files gathered before the exception are not reported to the
        // caller.
        ScanToResult failed;
        failed.Failed = true;
        return failed;
    }
}

ScanToResult ScanToJob::RunSteps(const ScanToRequest& request) {
    ScanToResult result;
    if (driver_.ScannerConnected == 0) {
        driver_.UnloadScannerDriver();
        driver_.ShowDriverProgress = 1;
        // The reload shows its own progress and messages.
        if (driver_.OpenScannerDriver() != 1) {
            // The panel has not been disabled yet at this point, so only its border icons need
            // giving back.
            view_.PanelBorderIcons(true);
            view_.RepaintPanel();
            return result;
        }
    }
    ReadStatus();

    // Origin 2 is a job from the device's keys (kJobFromDevice); it leaves the remembered entry
    // for this kind of job unchanged.
    if (request.JobOrigin != 2) settings_.WriteInteger("BtnNo", std::to_string(request.JobKind), request.EntryIndex);
    const ScanToEntry entry = ReadScanToEntry(settings_, request.EntryIndex, productName_);

    view_.CreateProgress();
    view_.ClearAttachments();
    const bool email = request.EntryIndex == kEmailEntry;

    // A missing folder is made with its parents; a folder that cannot be
    // made stops the job before anything is scanned.
    bool folderReady = MakeFolders(entry.SaveFolder);
    // There is no return here: the loop is skipped and the common ending below still removes the
    // progress window, restores the panel and calls FinishJob.
    if (!folderReady) {
        if (view_.ProgressExists()) view_.CloseProgress();
        view_.ShowText(kScanToJobTexts.scanError, kStyleError);
        result.Failed = true;
    }

    std::string pdfName;
    int page = 1;
    while (folderReady) {
        if (ScannerWindowOpen()) {
            view_.ShowText(kJobCheckTexts.driverBusy, kStyleInformation);
            break;
        }
        // Asked before scanning, because taking the last sheet empties the feeder. SavePageFile
        // passes the answer on to the file name through FeederScan.
        const bool feederPage = FeederHasPaper();
        FeederScan = feederPage ? 1 : 0;
        view_.SetStatusLabel(view_.Text(kScanToJobTexts.scanning) + "...Page" + std::to_string(page));
        view_.SetPathLabel(view_.Text(kScanToJobTexts.scanTo) + " " + Lower(entry.SaveFolder));
        view_.EnablePanel(false);
        view_.ShowProgress();

        if (DiskTooFullForPage(entry.SaveFolder, entry.ScanSizeIndex, entry.ScanImageType, entry.ScanDpi)) {
            view_.ShowText(kJobCheckTexts.noDiskRoom, kStyleInformation);
            break;
        }
        PageImage image;
        if (view_.ScanOnePage(entry, image) <= 0) {
            if (view_.ProgressExists()) view_.CloseProgress();
            break;
        }
        view_.SetStatusLabel(view_.Text(kScanToJobTexts.saving) + "...");
        const bool saved = SaveOnePage(request, entry, image, page, pdfName, result);
        if (page == 1) result.FirstFile = SavedFileName;
        ++page;
        ++result.PagesScanned;
        image.Free();
        if (!saved) {
            // A page that could not be stored ends the job; what was stored is delivered.
            view_.ShowText(kScanToJobTexts.scanError, kStyleError);
            result.Failed = true;
            break;
        }

        const bool paper = FeederHasPaper();
        // Asked only after the page is stored, so a cancelled job still goes through the ending
        // below with the pages it has.
        if (view_.TakeCancelled()) break;
        const BYTE status = ReadStatus();
        // Another pass needs all three: this page came from the feeder, more paper waits and the
        // status is clean. Three sheets give passes with paper left after pages 1 and 2 and none
        // after page 3; a page scanned without feeder paper ends the job at once.
        if (!(paper && status == kStatusNoError && feederPage)) break;
    }

    if (view_.ProgressExists()) view_.CloseProgress();
    view_.EnablePanel(true);
    if (entry.SaveFormat == kSavePdf) {
        const bool written = pdfStarted_ && plat::pdf::pdfEndFile() == 1;
        // Cleared once the file is ended, so that an exception in a later step does not make Run
        // end it a second time.
        pdfStarted_ = false;
        // The PDF is listed and attached only when it was finished; otherwise FirstFile is
        // emptied, which also prevents the delivery below.
        if (written) {
            result.Files.push_back(pdfName);
            if (email) view_.AddAttachment(pdfName);
        } else if (!pdfName.empty() && result.FirstFile == pdfName) {
            result.FirstFile.clear();
        }
    }
    view_.DestroyProgress();
    view_.PanelBorderIcons(true);
    view_.RepaintPanel();

    // Only files that are there are handed on.
    if (!result.FirstFile.empty() && !FileExists(result.FirstFile)) result.FirstFile.clear();
    if (result.PagesScanned > 0 && !result.FirstFile.empty()) {
        view_.Deliver(request.EntryIndex, result.FirstFile);
        result.Delivered = true;
    }
    // Also reached when nothing was scanned or delivered; only a failed driver load or an
    // exception bypasses it.
    view_.FinishJob(email, request.JobOrigin);
    return result;
}

bool ScanToJob::SaveOnePage(const ScanToRequest& request, const ScanToEntry& entry, PageImage& image, int page,
                            std::string& pdfName, ScanToResult& result) {
    using plat::imaging::FileFormat;
    const bool lineArt = image.BitsPerPixel() == 1;
    int saved = 0;
    switch (entry.SaveFormat) {
    case kSavePdf: {
        // The page goes to the PDF writer as scanned: upright, a set bit
        // black. A packed DIB in between would only turn it over and back
        // (two more copies of the page).
        image.XResolution = image.YResolution = entry.ScanDpi;
        // The first page opens the file and later pages are added to it, so the time stamp in the
        // name is that of the first page.
        if (page == 1 || !pdfStarted_) {
            SYSTEMTIME now{};
            GetLocalTime(&now);
            pdfName = FreePdfName(entry.SaveFolder, PdfStamp(now));
            plat::pdf::pdfSetPath(pdfName.c_str());
            if (plat::pdf::pdfStartFile(2) != 1) return false;
            // Set only after a successful start, since RunSteps and Run both use it to decide
            // whether there is a file to end.
            pdfStarted_ = true;
        }
        const int kind = PageKind(image.BitsPerPixel());
        if (plat::pdf::pdfStartPage(page, kind, image.Width(), image.Height(), entry.ScanDpi, entry.ScanDpi) != 1)
            return false;
        if (kind == 0) plat::pdf::pdfLineart(image);
        else plat::pdf::jpegWriteImage(image);
        SavedFileName = pdfName;
        return plat::pdf::pdfEndPage() == 1;
    }
    case kSaveBmp: saved = SavePageFile(request, entry, image, FileFormat::Bmp, page, ".bmp"); break;
    case kSaveTiff:
        saved = SavePageFile(request, entry, image, lineArt ? FileFormat::TiffG4 : FileFormat::Tiff, page, ".tif");
        break;
    case kSaveJpeg:
        // JPEG has no one-bit pixels, so a line art page is stored as TIFF, with the matching
        // extension, although JPEG was chosen.
        saved = lineArt ? SavePageFile(request, entry, image, FileFormat::Tiff, page, ".tif")
                        : SavePageFile(request, entry, image, FileFormat::Jpeg, page, ".jpg");
        break;
    default: return true;  // nothing is saved
    }
    if (saved != plat::imaging::kSaveOk) return false;
    // Each page is a file of its own here; the PDF case has returned already, and RunSteps lists
    // that file once at the end.
    result.Files.push_back(SavedFileName);
    return true;
}

int ScanToJob::SavePageFile(const ScanToRequest& request, const ScanToEntry& entry, const PageImage& image,
                            plat::imaging::FileFormat format, int page, const std::string& extension) {
    SavedFileName = Namer.Name(entry.SaveFolder, FeederScan == 1, page, extension);
    plat::imaging::SaveOptions options;
    options.qualityFactor = 10;
    options.rows = [this, &image](int first, int count) { return view_.SaveProgress(first, count, image.Height()); };
    // A later save in the same second replaces the earlier file, but only
    // once the new one is complete.
    const int result = plat::imaging::SaveImage(image, SavedFileName, format, options);
    // The default of -1 marks an entry without an "Office" value; any other number, 0 included,
    // makes the saved file an attachment, as the mail entry does regardless.
    const int office = settings_.ReadInteger(std::to_string(request.EntryIndex), "Office", -1);
    if (result == plat::imaging::kSaveOk && (request.EntryIndex == kEmailEntry || office != -1))
        view_.AddAttachment(SavedFileName);
    return result;
}

}  // namespace velto
