// The scan dialog (unit Main), as far as the panel needs it now: its fields
// that carry a job and the destination list that its show fills from the
// settings file.
#pragma once

#include <QComboBox>

#include <atomic>

#include "forms/form.h"
#include "forms/timer.h"
#include "page_image.h"

namespace velto {

class TLogoForm;

class TMainForm : public plat::forms::Form {
public:
    explicit TMainForm(TLogoForm& logo);

    std::atomic<int> CancelRequested{0};
    int PreferencesMode = 0;
    int ScanImageType = 0;
    int ScanSizeIndex = 0;
    int ScanDpi = 0;
    int ScanBrightness = 0;
    int ScanContrast = 0;

    QComboBox* FuncCombox;
    // Copy quality (text, photo, text and pictures): selects the copy tone
    // preset of a page scan.
    QComboBox* CopyCombox;
    // 200 ms, disabled: closes the dialog once CloseScanRequest is set.
    plat::forms::Timer Timer1;

    // Scans one page with the job fields above into `image`: 1 when the
    // page is there, 0 otherwise (every failure was shown). Needs the
    // progress window open and the driver loaded.
    int ScanOnePage(PageImage& image);
    void Timer1Timer();

    // Fills FuncCombox with the names of the application entries.
    void FillDestinationList();

protected:
    void OnShow() override;
    void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    TLogoForm& logo_;
};

}  // namespace velto
