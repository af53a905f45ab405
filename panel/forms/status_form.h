// The progress window of long jobs (unit Status): what is being done, a
// count, a progress bar and the ESC hint. ESC sets Cancelled and the scan
// dialog's CancelRequested. The window currently shown is StatusForm().
#pragma once

#include <QLabel>
#include <QProgressBar>

#include <atomic>
#include <cstdint>

#include "forms/form.h"
#include "progress_callbacks.h"

namespace velto {

class TLogoForm;

class TStatusForm : public plat::forms::Form, public ProgressWindow {
public:
    // owner: the panel or the scan dialog, which owns the window.
    TStatusForm(TLogoForm& logo, QWidget* owner);
    ~TStatusForm() override;

    QLabel* PathLbl;
    QLabel* StatusLabel;
    QLabel* StatusText;
    QProgressBar* ProgressBar1;
    QLabel* CancelLbl;
    std::uint8_t Cancelled = 0;

    // ProgressWindow
    bool IsCancelled() const override { return Cancelled != 0; }
    void SetProgress(int percent) override { ProgressBar1->setValue(percent); }

    // Height that shows neither the bar nor the cancel hint.
    void CutAboveProgressBar();

protected:
    void FormCreate();
    void OnShow() override;
    void OnKeyPress(char& key) override;

private:
    TLogoForm& logo_;
};

// The progress window now shown, or null. Read and set on the UI thread.
TStatusForm* StatusForm();
void SetStatusForm(TStatusForm* form);

}  // namespace velto
