// The scan dialog's copy job: the job of copy_job.h with the panel, the
// progress window and this dialog's copy page as what it shows and touches.
#include "common_unit.h"
#include "copy_job.h"
#include "copy_print.h"
#include "error_message.h"
#include "forms/application.h"
#include "logo_form.h"
#include "main_form.h"
#include "status_form.h"

namespace velto {

namespace {

constexpr int kTextProductName = 61184;

class MainFormCopyView : public CopyJobView {
public:
    MainFormCopyView(TMainForm& dialog, TLogoForm& logo) : dialog_(dialog), logo_(logo) {}

    void ShowText(int textId, int style) override {
        if (TStatusForm* s = StatusForm()) s->SetStayOnTop(false);
        ShowErrorMessage(logo_, &dialog_, 0, textId, 0, style);
    }
    void ShowStatus(BYTE code, int style) override {
        if (TStatusForm* s = StatusForm()) s->SetStayOnTop(false);
        ShowErrorMessage(logo_, &dialog_, code, 0, 1, style);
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
    void SetPrinterText(const std::string& name) override { dialog_.cbPrinters->setEditText(plat::forms::Text(name)); }
    std::string PrinterText() override { return plat::forms::AnsiText(dialog_.cbPrinters->currentText()); }
    void ShowCopySettings(const CopyEntry& entry) override {
        dialog_.CopyCombox->setCurrentIndex(entry.CopyIndex);
        dialog_.CopyCSpinEdt->setValue(entry.Copies);
        dialog_.ScaleCSpinEdt->setValue(entry.Scale);
    }
    int ScanOnePage(const CopyEntry& entry, PageImage& image) override {
        dialog_.ScanImageType = entry.ScanImageType;
        dialog_.ScanSizeIndex = entry.ScanSizeIndex;
        dialog_.ScanDpi = entry.ScanDpi;
        dialog_.ScanBrightness = entry.ScanBrightness;
        dialog_.ScanContrast = entry.ScanContrast;
        return dialog_.ScanOnePage(image);
    }
    void FinishJob() override {
        logo_.CopyMode = 0;
        dialog_.Close();
        if (logo_.isVisible()) logo_.Close();
    }

private:
    TMainForm& dialog_;
    TLogoForm& logo_;
    bool iconsBefore_ = true;
};

// The progress window while the sheets print.
class MainFormPrintView : public CopyPrintView {
public:
    explicit MainFormPrintView(TLogoForm& logo) : logo_(logo) {}
    std::string Text(int textId) override { return logo_.LoadRcString(textId); }
    void ShowPrinting(const std::string& label) override {
        if (TStatusForm* s = StatusForm()) {
            s->Cancelled = 0;
            s->StatusLabel->setText(plat::forms::Text(label));
            s->StatusText->setText(QString());
            s->repaint();
        }
    }
    int PrintProgress(int percent) override { return velto::PrintProgress(percent); }

private:
    TLogoForm& logo_;
};

}  // namespace

void TMainForm::RunCopyJobHere() {
    JobScope scope(logo_.Jobs());
    if (!scope.Started()) return;
    MainFormCopyView view(*this, logo_);
    MainFormPrintView printView(logo_);
    DevicePrinter devicePrinter(printView);
    CopyPrinter& printer = CopyPrinting ? *CopyPrinting : devicePrinter;
    const destinations::SettingsFile settings = logo_.Settings();
    CopyJob job(logo_.Driver, view, settings, printer, logo_.LoadRcString(kTextProductName));
    job.Run(logo_.CopyMode);
}

void TMainForm::FillPrinterListHere() { cbPrinters->setEditText(plat::forms::Text(DevicePrinterName())); }

}  // namespace velto
