// The scan dialog's copy job: the job of copy_job.h with the panel, the
// progress window and this dialog's copy page as what it shows and touches.
#include "common_unit.h"
#include "copy_job.h"
#include "copy_print.h"
#include "error_message.h"
#include "forms/application.h"
#include "logo_form.h"
#include "main_form.h"
#include "main_form_job_view.h"
#include "main_form_texts.h"
#include "status_form.h"

namespace velto {

namespace {

// Connects the copy job to the dialog's copy page and the panel; the members shared with the
// scan-to job come from the base.
class MainFormCopyView : public MainFormJobViewBase<CopyJobView> {
public:
    using MainFormJobViewBase::MainFormJobViewBase;

    void ShowStatus(BYTE code, int style) override {
        // A progress window kept on top could cover the message box.
        if (TStatusForm* s = StatusForm()) s->SetStayOnTop(false);
        ShowErrorMessage(logo_, &dialog_, code, 0, 1, style);
    }
    void SetPrinterText(const std::string& name) override { dialog_.cbPrinters->setEditText(plat::forms::Text(name)); }
    std::string PrinterText() override { return plat::forms::AnsiText(dialog_.cbPrinters->currentText()); }
    // The spin boxes limit what they show: a scale of 500 appears as 400 while the entry keeps
    // 500.
    void ShowCopySettings(const CopyEntry& entry) override {
        dialog_.CopyCombox->setCurrentIndex(entry.CopyIndex);
        dialog_.CopyCSpinEdt->setValue(entry.Copies);
        dialog_.ScaleCSpinEdt->setValue(entry.Scale);
    }
    int ScanOnePage(const CopyEntry& entry, PageImage& image) override {
        // TMainForm::ScanOnePage reads the job from these fields, so all five are set before every
        // page.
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
};

// The progress window while the sheets print.
class MainFormPrintView : public CopyPrintView {
public:
    explicit MainFormPrintView(TLogoForm& logo) : logo_(logo) {}
    std::string Text(int textId) override { return logo_.LoadRcString(textId); }
    void ShowPrinting(const std::string& label) override {
        if (TStatusForm* s = StatusForm()) {
            // Clears a cancel left from scanning, so that it does not count against the printing.
            s->Cancelled = 0;
            s->StatusLabel->setText(plat::forms::Text(label));
            s->StatusText->setText(QString());
            s->repaint();
        }
    }
    // The qualifier is needed: inside the class the plain name means this member, which would call
    // itself without end.
    int PrintProgress(int percent) override { return velto::PrintProgress(percent); }

private:
    TLogoForm& logo_;
};

}  // namespace

void TMainForm::RunCopyJobHere() {
    // Declared first, so it is destroyed last and the job counts as running until the views,
    // printer and job are gone. A scope that did not start ends the call before anything is
    // touched.
    JobScope scope(logo_.Jobs());
    if (!scope.Started()) return;
    MainFormCopyView view(*this, logo_);
    MainFormPrintView printView(logo_);
    DevicePrinter devicePrinter(printView);
    // An installed printer takes precedence; the local one is built either way and must outlive
    // the job.
    CopyPrinter& printer = CopyPrinting ? *CopyPrinting : devicePrinter;
    const destinations::SettingsFile settings = logo_.Settings();
    CopyJob job(logo_.Driver, view, settings, printer, logo_.LoadRcString(kMainFormTexts.productName));
    job.Run(logo_.CopyMode);
}

// Fills only the edit field and adds no list item. The job's PrinterText reads the name back from
// there.
void TMainForm::FillPrinterListHere() { cbPrinters->setEditText(plat::forms::Text(DevicePrinterName())); }

}  // namespace velto
