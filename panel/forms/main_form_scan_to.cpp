// The scan dialog's scan-to job: the job of scan_to_job.h with the panel,
// the progress window and this dialog as what it shows and touches.
#include <QApplication>

#include "common_unit.h"
#include "destination_delivery.h"
#include "error_message.h"
#include "forms/application.h"
#include "logo_form.h"
#include "main_form.h"
#include "main_form_job_view.h"
#include "main_form_texts.h"
#include "polling_device.h"
#include "scan_to_job.h"
#include "status_form.h"

namespace velto {

namespace {

// Connects the scan-to job to the dialog, the panel and the progress window; the members shared
// with the copy job come from the base.
class MainFormJobView : public MainFormJobViewBase<ScanToView> {
public:
    using MainFormJobViewBase::MainFormJobViewBase;

    void SetPathLabel(const std::string& text) override {
        if (TStatusForm* s = StatusForm()) s->PathLbl->setText(plat::forms::Text(text));
    }
    void ShowProgress() override {
        if (TStatusForm* s = StatusForm()) {
            // The window may have been closed since it was created, so it is shown again before
            // painting.
            if (!s->isVisible()) s->show();
            s->repaint();
        }
    }
    int ScanOnePage(const ScanToEntry& entry, PageImage& image) override {
        dialog_.ScanImageType = entry.ScanImageType;
        dialog_.ScanSizeIndex = entry.ScanSizeIndex;
        dialog_.ScanDpi = entry.ScanDpi;
        dialog_.ScanBrightness = entry.ScanBrightness;
        dialog_.ScanContrast = entry.ScanContrast;
        // Kept beyond the scan, because DeliverScans reads the folder from the dialog.
        dialog_.SaveFolder = entry.SaveFolder;
        return dialog_.ScanOnePage(image);
    }
    int SaveProgress(int firstRow, int rowCount, int height) override {
        // A height of 0 would divide by zero. Rows 1000 to 1099 of 2200 give 1100 * 100 / 2200 =
        // 50 percent, and the 64-bit product cannot overflow for large row numbers.
        if (TStatusForm* s = StatusForm(); s != nullptr && height > 0)
            s->SetProgress(int(std::int64_t(firstRow + rowCount) * 100 / height));
        // Lets the window repaint and input be handled while a file is being written.
        plat::forms::ProcessMessages();
        return 1;
    }
    void ClearAttachments() override { dialog_.AttachList->clear(); }
    // The hidden list carries the file names from the job to the delivery, which reads them
    // through Attachments.
    void AddAttachment(const std::string& name) override { dialog_.AttachList->addItem(plat::forms::Text(name)); }
    void Deliver(int entryIndex, const std::string& firstFile) override { dialog_.DeliverScans(entryIndex, firstFile); }
    void FinishJob(bool email, int jobOrigin) override {
        if (!logo_.isVisible()) logo_.ShowPanel();
        logo_.repaint();
        // After a mail job the dialog stays as it is and JobOrigin keeps its value; the closing
        // below is for other destinations.
        if (email) return;
        dialog_.Close();
        if (jobOrigin != kJobFromDevice) {
            logo_.UpdateButtonImages();
            logo_.Close();
        } else if (logo_.isVisible()) {
            logo_.Close();
        }
        // Reset only after the dialog has closed, because its OnClose reads JobOrigin to decide
        // about the button images.
        logo_.JobOrigin = 0;
        if (logo_.isVisible()) logo_.Close();
    }
};

// The delivery's view of this dialog and the panel. Memo1 holds the page's
// lines byte for byte (one character per byte), so the Big5 title and file
// names in the system code page are written back exactly.
class MainFormDeliveryView : public DeliveryView {
public:
    MainFormDeliveryView(TMainForm& dialog, TLogoForm& logo) : dialog_(dialog), logo_(logo) {}

    HWND DialogWindow() override { return dialog_.Handle(); }
    std::vector<std::string> Attachments() override {
        std::vector<std::string> names;
        for (int i = 0; i < dialog_.AttachList->count(); ++i)
            names.push_back(plat::forms::AnsiText(dialog_.AttachList->item(i)->text()));
        return names;
    }
    void ClearAttachments() override { dialog_.AttachList->clear(); }
    void ClearMemo() override { dialog_.Memo1->clear(); }
    void AddMemoLine(const std::string& line) override {
        // Latin-1 maps each byte to the character of the same number, so byte A4 is held as U+00A4
        // and comes back from MemoLines as A4. Another codec could merge or replace bytes.
        dialog_.Memo1->appendPlainText(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
    }
    std::vector<std::string> MemoLines() override {
        std::vector<std::string> lines;
        const QString text = dialog_.Memo1->toPlainText();
        // Splitting an empty text would give one empty line, so an empty memo is answered with no
        // lines at all.
        if (text.isEmpty()) return lines;
        for (const QString& line : text.split(QChar('\n'))) {
            const QByteArray bytes = line.toLatin1();
            lines.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        }
        return lines;
    }
    void HidePanel() override { logo_.HidePanel(); }
    // Returns only when the hand-off has ended, but processes messages meanwhile, so handlers of
    // the dialog can run during this call.
    void SendScansByMail(const std::string& list) override { logo_.SendScansByMail(list); }

private:
    TMainForm& dialog_;
    TLogoForm& logo_;
};

}  // namespace

void TMainForm::RunScanToDestination() {
    // Declared first so that it is released last, after the job and its view. If the scope did not
    // start, nothing is scanned.
    JobScope scope(logo_.Jobs());
    if (!scope.Started()) return;
    MainFormJobView view(*this, logo_);
    const destinations::SettingsFile settings = logo_.Settings();
    ScanToJob job(logo_.Driver, view, settings, logo_.LoadRcString(kMainFormTexts.productName));
    // The stamp outlives the job object: it goes in before Run and is taken back after it, so the
    // next job continues from the last batch.
    job.Namer.BatchStamp = BatchStamp;
    ScanToRequest request;
    request.EntryIndex = FuncCombox->currentIndex();
    request.JobOrigin = logo_.JobOrigin;
    request.JobKind = logo_.JobKind;
    job.Run(request);
    BatchStamp = job.Namer.BatchStamp;
    SavedFileName = job.SavedFileName;
}

// Called back by the running job through the view's Deliver. SavedFileName is updated only after
// Run, so the first file comes as an argument, while the folder and size are those set for the
// last page scanned.
void TMainForm::DeliverScans(int entry, const std::string& firstFile) {
    MainFormDeliveryView view(*this, logo_);
    const destinations::SettingsFile settings = logo_.Settings();
    DestinationDelivery(view, settings).DeliverScans(entry, firstFile, SaveFolder, ScanSizeIndex);
}

// Uses the same delivery view as a finished scan, but starts no job and so takes no JobScope.
void TMainForm::OpenEntryDestination(int entry) {
    MainFormDeliveryView view(*this, logo_);
    const destinations::SettingsFile settings = logo_.Settings();
    DestinationDelivery(view, settings).OpenDestination(entry);
}

}  // namespace velto
