// The scan dialog's scan-to job: the job of scan_to_job.h with the panel,
// the progress window and this dialog as what it shows and touches.
#include <QApplication>

#include "common_unit.h"
#include "error_message.h"
#include "forms/application.h"
#include "logo_form.h"
#include "main_form.h"
#include "polling_device.h"
#include "scan_to_job.h"
#include "status_form.h"

namespace velto {

namespace {

constexpr int kTextProductName = 61184;

class MainFormJobView : public ScanToView {
public:
    MainFormJobView(TMainForm& dialog, TLogoForm& logo) : dialog_(dialog), logo_(logo) {}

    void ShowText(int textId, int style) override {
        if (TStatusForm* s = StatusForm()) s->SetStayOnTop(false);
        ShowErrorMessage(logo_, &dialog_, 0, textId, 0, style);
    }
    std::string Text(int textId) override { return logo_.LoadRcString(textId); }
    void PanelBorderIcons(bool on) override {
        if (!on) iconsBefore_ = logo_.BorderIcons();
        logo_.SetBorderIcons(on ? iconsBefore_ : false);
    }
    void EnablePanel(bool on) override { logo_.setEnabled(on); }
    void RepaintPanel() override { logo_.repaint(); }
    void CreateProgress() override {
        auto* s = new TStatusForm(logo_, &dialog_);
        SetStatusForm(s);
        s->SetCaption(plat::forms::ApplicationTitle());
        s->StatusText->hide();
        s->SetStayOnTop(true);
        s->show();
    }
    bool ProgressExists() override { return StatusForm() != nullptr; }
    void SetStatusLabel(const std::string& text) override {
        if (TStatusForm* s = StatusForm()) {
            s->StatusLabel->setText(plat::forms::Text(text));
            s->repaint();
        }
    }
    void SetPathLabel(const std::string& text) override {
        if (TStatusForm* s = StatusForm()) s->PathLbl->setText(plat::forms::Text(text));
    }
    void ShowProgress() override {
        if (TStatusForm* s = StatusForm()) {
            if (!s->isVisible()) s->show();
            s->repaint();
        }
    }
    void CloseProgress() override {
        if (TStatusForm* s = StatusForm()) s->Close();
    }
    void DestroyProgress() override {
        if (TStatusForm* s = StatusForm()) {
            SetStatusForm(nullptr);
            delete s;
        }
    }
    bool TakeCancelled() override {
        TStatusForm* s = StatusForm();
        if (s == nullptr || s->Cancelled == 0) return false;
        s->Cancelled = 0;
        return true;
    }
    int ScanOnePage(const ScanToEntry& entry, PageImage& image) override {
        dialog_.ScanImageType = entry.ScanImageType;
        dialog_.ScanSizeIndex = entry.ScanSizeIndex;
        dialog_.ScanDpi = entry.ScanDpi;
        dialog_.ScanBrightness = entry.ScanBrightness;
        dialog_.ScanContrast = entry.ScanContrast;
        return dialog_.ScanOnePage(image);
    }
    int SaveProgress(int firstRow, int rowCount, int height) override {
        if (TStatusForm* s = StatusForm(); s != nullptr && height > 0)
            s->SetProgress(int(std::int64_t(firstRow + rowCount) * 100 / height));
        plat::forms::ProcessMessages();
        return 1;
    }
    void ClearAttachments() override { dialog_.AttachList->clear(); }
    void AddAttachment(const std::string& name) override { dialog_.AttachList->addItem(plat::forms::Text(name)); }
    void Deliver(int entryIndex, const std::string& firstFile) override { dialog_.DeliverScans(entryIndex, firstFile); }
    void FinishJob(bool email, int jobOrigin) override {
        if (!logo_.isVisible()) logo_.ShowPanel();
        logo_.repaint();
        if (email) return;
        dialog_.Close();
        if (jobOrigin != kJobFromDevice) {
            logo_.UpdateButtonImages();
            logo_.Close();
        } else if (logo_.isVisible()) {
            logo_.Close();
        }
        logo_.JobOrigin = 0;
        if (logo_.isVisible()) logo_.Close();
    }

private:
    TMainForm& dialog_;
    TLogoForm& logo_;
    bool iconsBefore_ = true;
};

}  // namespace

void TMainForm::RunScanToDestination() {
    JobScope scope(logo_.Jobs());
    if (!scope.Started()) return;
    MainFormJobView view(*this, logo_);
    const destinations::SettingsFile settings = logo_.Settings();
    ScanToJob job(logo_.Driver, view, settings, logo_.LoadRcString(kTextProductName));
    job.Namer.BatchStamp = BatchStamp;
    ScanToRequest request;
    request.EntryIndex = FuncCombox->currentIndex();
    request.JobOrigin = logo_.JobOrigin;
    request.JobKind = logo_.JobKind;
    job.Run(request);
    BatchStamp = job.Namer.BatchStamp;
    SavedFileName = job.SavedFileName;
}

void TMainForm::DeliverScans(int, const std::string&) {
    // The delivery to the destination is not built yet.
}

}  // namespace velto
