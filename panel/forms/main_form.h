// The scan dialog (unit Main), as far as the panel needs it now: its fields
// that carry a job and the destination list that its show fills from the
// settings file.
#pragma once

#include <QComboBox>

#include <atomic>

#include "forms/form.h"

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

    // Fills FuncCombox with the names of the application entries.
    void FillDestinationList();

protected:
    void OnShow() override;
    void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    TLogoForm& logo_;
};

}  // namespace velto
