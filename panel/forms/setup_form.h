// The preferences dialog (unit Setup): edits a new entry (mode 0), an
// existing entry (mode 1) or a copy preset (mode 2) of the settings file,
// chosen by the scan dialog's PreferencesMode.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <string>

#include "forms/form.h"

namespace velto {

class TLogoForm;
class TMainForm;
class TEditApForm;

class TSetupForm : public plat::forms::Form {
public:
    TSetupForm();

    QLabel* PathLbl;
    QLineEdit* PathEdit;
    QPushButton* BrowseBtn;
    QLabel* NameLbl;
    QLineEdit* NameEdit;
    QLabel* DeviceLbl;
    QLineEdit* DeviceEdit;
    QTabWidget* SetupPageControl;
    QWidget* ScanFuncTabSheet;
    QGroupBox* GroupBox3;
    QLabel* ImgTypeLbl;
    QComboBox* FuncImgTypeComboBox;
    QLabel* Size2Lbl;
    QComboBox* FuncSizeComboBox;
    QLabel* Res2Lbl;
    QComboBox* FuncResComboBox;
    QLabel* Brightness2Lbl;
    QSlider* FuncBrightTrackBar;
    QLabel* Label18;
    QLabel* Contrast2Lbl;
    QSlider* FuncContrastTrackBar;
    QLabel* Label19;
    QLabel* FomatLbl;
    QComboBox* FuncFileFormatComboBox;
    QLabel* FilePathLbl;
    QLineEdit* PathEdt;
    QPushButton* BrowsefoBtn;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QPushButton* ApplyButton;
    QPushButton* DefaultButton;

    int EntryFormat = 1;

    void FormCreate();
    void FormShow();
    void ApplyButtonClick();
    void OKButtonClick();
    void CancelButtonClick();
    void DefaultButtonClick();
    void BrowseBtnClick();
    void BrowBtnClick();
    void BrowseForScanFolder(HWND owner);
    void FuncImgTypeComboBoxChange();
    void FuncFileFormatComboBoxChange();
    void FuncResComboBoxChange();
    void FuncBrightTrackBarChange();
    void FuncContrastTrackBarChange();
    void PathEditChange();

protected:
    void OnShow() override;

private:
    TLogoForm* Logo() const;
    TMainForm* Main() const;
    TEditApForm* Editor() const;
    int Mode() const;
    void LayOutEntryMode();
    void LayOutCopyMode();
    void FillSizeList();
    void Warn(int textId);
    // False when a check refused the fields (its warning shown).
    bool CheckFields();
    void ApplyAdd();
    void ApplyModify();
    void ApplyCopyPreset();
    void WriteScanSettings(const std::string& section, bool modify);
    std::string DefaultFolder() const;

    bool created_ = false;
    bool loading_ = false;  // programmatic changes do not count as the user's
    bool pathRestricted_ = false;
};

}  // namespace velto
