#include "main_form.h"

#include <QVBoxLayout>

#include <cstring>

#include "common_unit.h"
#include "error_message.h"
#include "forms/application.h"
#include "logo_form.h"
#include "page_scan_engine.h"
#include "status_form.h"
#include "win/codepage.h"

namespace velto {
namespace {

// What a page scan shows, on the progress window now open and this dialog.
class MainFormScanView : public PageScanView {
public:
    MainFormScanView(TMainForm& dialog, TLogoForm& logo) : dialog_(dialog), logo_(logo) {}

    void ShowText(int textId, int style) override { ShowErrorMessage(logo_, &dialog_, 0, textId, 0, style); }
    void ShowStatus(BYTE code, int style) override { ShowErrorMessage(logo_, &dialog_, code, 0, 1, style); }
    void ProgressNormal() override {
        if (TStatusForm* s = StatusForm()) s->SetStayOnTop(false);
    }
    void ProgressOnTop() override {
        if (TStatusForm* s = StatusForm()) s->SetStayOnTop(true);
    }
    void Repaint() override {
        if (TStatusForm* s = StatusForm()) s->repaint();
    }
    void SetProgress(int percent) override {
        if (TStatusForm* s = StatusForm()) s->SetProgress(percent);
    }
    void CloseProgress() override {
        if (TStatusForm* s = StatusForm()) s->Close();
    }
    void ShowWarmUp() override {
        TStatusForm* s = StatusForm();
        if (s == nullptr) return;
        s->SetCaption(plat::forms::ApplicationTitle());
        s->StatusLabel->setText(plat::forms::Text(logo_.LoadRcString(kTextWarmingUp)));
        s->StatusText->setText("30");
        s->SetStayOnTop(true);
        s->show();
    }
    void WaitWarmUp(DWORD milliseconds) override { WaitShowingSeconds(milliseconds); }
    // The platform has no wait for the next message; the blocks are read as
    // soon as the pending messages have run.
    void PumpAndWait() override { plat::forms::ProcessMessages(); }
    bool PollCancel() override {
        if (TStatusForm* s = StatusForm(); s != nullptr && s->Cancelled != 0) dialog_.CancelRequested = 1;
        return dialog_.CancelRequested != 0;
    }
    bool CancelRequested() override { return dialog_.CancelRequested != 0; }
    void RequestDialogClose() override {
        dialog_.Timer1.SetEnabled(true);
        logo_.CloseScanRequest = 1;
    }

private:
    TMainForm& dialog_;
    TLogoForm& logo_;
};

}  // namespace

TMainForm::TMainForm(TLogoForm& logo) : Form("TMainForm", plat::forms::ApplicationTitle()), logo_(logo) {
    FuncCombox = new QComboBox(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FuncCombox);
    CopyCombox = new QComboBox(this);
    for (int id : {61004, 61006, 61059}) CopyCombox->addItem(plat::forms::Text(logo_.LoadRcString(id)));
    CopyCombox->setCurrentIndex(0);
    CopyCombox->hide();
    layout->addWidget(CopyCombox);
    Timer1.SetInterval(200);
    Timer1.SetHandler([this] { Timer1Timer(); });
}

int TMainForm::ScanOnePage(PageImage& image) {
    PageScanJob job;
    job.ScanDpi = ScanDpi;
    job.ScanSizeIndex = ScanSizeIndex;
    job.ScanImageType = ScanImageType;
    job.ScanBrightness = ScanBrightness;
    job.ScanContrast = ScanContrast;
    job.JobOrigin = logo_.JobOrigin;
    job.CopyMode = logo_.CopyMode;
    job.CopyLayout = FuncCombox->isHidden();
    job.CopyQuality = CopyCombox->currentIndex();

    PageScanSettings settings;
    static_assert(sizeof(settings) == sizeof(logo_.PageScanSettings));
    std::memcpy(&settings, logo_.PageScanSettings.data(), sizeof(settings));
    MainFormScanView view(*this, logo_);
    PageScanEngine engine(logo_.Driver, view, IccFunctions{logo_.IccInitial, logo_.IccConvert}, settings);
    const int result = engine.ScanOnePage(job, image);
    std::memcpy(logo_.PageScanSettings.data(), &settings, sizeof(settings));
    return result;
}

void TMainForm::Timer1Timer() {
    if (logo_.CloseScanRequest != 1) return;
    logo_.CloseScanRequest = 0;
    Timer1.SetEnabled(false);
    Close();
}

void TMainForm::FillDestinationList() {
    const destinations::SettingsFile settings = logo_.Settings();
    const int count = settings.ReadInteger("ApInfo", "ApNumber", 3);
    FuncCombox->clear();
    for (int i = 0; i < count; ++i) {
        const std::string fName = settings.ReadString(std::to_string(i), "FName", "");
        FuncCombox->addItem(plat::forms::Text(plat::AnsiTextBefore(fName, '|')));
    }
}

void TMainForm::OnShow() {
    ApplyFormHelpers(*this);
    FillDestinationList();
}

void TMainForm::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    if (message != WM_PANEL_REQUEST) return;
    // Command 0 ends the program, as the tray's Exit does.
    if (lParam == 0) logo_.Exit1Click(nullptr);
    // Command 3 cancels the running job as ESC does.
    if (lParam == kRequestCancel) {
        if (TStatusForm* s = StatusForm()) s->Cancelled = 1;
    }
}

}  // namespace velto
