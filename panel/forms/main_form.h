// The scan dialog (unit Main): the dialog in which the user picks a scan
// destination or sets up a copy, in two layouts, and the object that
// carries every scan and copy job in its fields.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "forms/form.h"
#include "forms/image_list.h"
#include "forms/timer.h"
#include "page_image.h"
#include "picture_combo_box.h"

namespace velto {

class TLogoForm;
class CopyPrinter;

// A spin edit whose text may be typed out of range until its exit handler
// puts it right (the handler runs when it loses the focus).
class TSpinEdit : public QSpinBox {
public:
    explicit TSpinEdit(QWidget* parent);
    QString EditText() const;
    void SetEditText(const QString& text);
    std::function<void()> OnExit;

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// The job entries the dialog starts whose pipelines are built elsewhere:
// each runs the hook installed here, and nothing when none is.
struct MainFormJobHooks {
    std::function<void()> ScanToDestination;
    std::function<void(int entry)> OpenDestination;
    std::function<void()> RunCopyJob;
    std::function<void()> FillDevicePrinterList;
};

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

    // Controls.
    QTabWidget* ScanPageControl;
    QWidget* ScanTabSheet;
    QPushButton* SetupBtn;
    QComboBox* StyleCombox;
    // Copy quality (text, photo, text and pictures): selects the copy tone
    // preset of a page scan.
    QComboBox* CopyCombox;
    QPlainTextEdit* Memo1;
    QTabWidget* SettingPageControl;
    QWidget* CopyTabSheet;
    QLabel* Copylbl;
    TSpinEdit* CopyCSpinEdt;
    QLabel* Scalelbl;
    TSpinEdit* ScaleCSpinEdt;
    QLabel* PntNamelbl;
    QComboBox* cbPrinters;
    QPushButton* PrinterOptBtn;
    QCheckBox* CollateCheck;
    QWidget* ApTabSheet;
    QLabel* ApInfolbl;
    TPictureComboBox* FuncCombox;
    QPushButton* OkBtn;
    QStatusBar* StatusBar1;
    QListWidget* AttachList;
    QPushButton* PreviewBtn;
    QListWidget* ImgTypeList;
    // 200 ms, disabled: closes the dialog once CloseScanRequest is set.
    plat::forms::Timer Timer1;
    plat::forms::ImageList ImageList1;

    MainFormJobHooks JobHooks;
    // The printing of the copy job's sheets; without one they print on the
    // device's queue (copy_print.h).
    std::shared_ptr<CopyPrinter> CopyPrinting;

    // Scans one page with the job fields above into `image`: 1 when the
    // page is there, 0 otherwise (every failure was shown). Needs the
    // progress window open and the driver loaded.
    int ScanOnePage(PageImage& image);

    // The scan-to job's names: the full name of the file last written and
    // the stamp of the last feeder batch (kept from job to job).
    std::string SavedFileName;
    std::string BatchStamp;
    // The folder of the job's entry, for its delivery.
    std::string SaveFolder;

    // Job entries (see MainFormJobHooks). Without a hook, ScanToDestination
    // runs the scan-to job.
    void ScanToDestination();
    // Hands the saved files of a scan-to job to the entry's destination.
    void DeliverScans(int entry, const std::string& firstFile);
    // Without a hook, opens the destination of the current FuncCombox item
    // (the entry) without scanning.
    void OpenDestination(int entry);
    void RunCopyJob();
    void FillDevicePrinterList();

    // Handlers.
    void FormCreate();
    void FormShow();
    void FuncComboxChange();
    void OkBtnClick();
    void SetupBtnClick();
    void Timer1Timer();
    void CopyCSpinEdtExit();
    void ScaleCSpinEdtExit();

    // The tabs of the settings pages.
    void SetCopyTabVisible(bool on);
    void SetApTabVisible(bool on);
    bool CopyTabVisible() const;
    bool ApTabVisible() const;

    // Selects item `item` when it is one; false (and nothing changes) otherwise.
    bool SelectItem(int item);

protected:
    void OnShow() override;
    void OnClose(plat::forms::CloseAction& action) override;
    void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void BuildControls();
    void ShowScanLayout();
    void ShowCopyLayout();
    void SelectByJobKind();
    void SetStyleFromSettings(int item);
    bool ProgressWindowExists() const;
    // With the root setting "velto.trace" = 1: the caption, the destination
    // list and its selection on stdout.
    void TraceDialog() const;
    void RunScanToDestination();
    void OpenEntryDestination(int entry);
    void RunCopyJobHere();
    void FillPrinterListHere();

    TLogoForm& logo_;
};

}  // namespace velto
