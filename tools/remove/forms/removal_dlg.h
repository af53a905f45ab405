// The main dialog: Uninstall removes the driver, CopyOEMINF pre-installs the
// driver information files, OK ends the program. Neither command reports
// anything and the dialog stays open after each. Its system menu (the
// context menu of the dialog) holds the about box.
#pragma once

#include <QIcon>
#include <QMenu>
#include <QPushButton>

#include "driver_removal.h"
#include "forms/form.h"

namespace kestrune {

// Control ids of the dialog and the about item of its system menu.
inline constexpr int IDC_UNINSTALL = 1000;
inline constexpr int IDC_COPYOEMINF = 1002;
inline constexpr UINT IDM_ABOUTBOX = 0x0010;
// System commands handled by default.
inline constexpr UINT SC_MINIMIZE = 0xF020;
inline constexpr UINT SC_CLOSE = 0xF060;
inline constexpr UINT SC_RESTORE = 0xF120;

// Texts of the string table.
std::string LoadString(int id);
inline constexpr int IDS_ABOUTBOX = 101;

class CRemovalDlg : public plat::forms::Form {
public:
    explicit CRemovalDlg(const DriverRemoval& removal);

    QPushButton* UninstallButton() const { return uninstall_; }
    QPushButton* CopyOemInfButton() const { return copyOemInf_; }
    QPushButton* OkButton() const { return ok_; }
    QMenu* SystemMenu() const { return systemMenu_; }
    QIcon ProgramIconOf() const { return icon_; }

    // Handlers of the message map.
    void OnInitDialog();
    void OnSysCommand(UINT id);
    void RemoveDriver();
    void InstallInfFiles();
    void OnOK();
    void OnCancel();

protected:
    void OnKeyPress(char& key) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const DriverRemoval& removal_;
    QIcon icon_;
    QPushButton* uninstall_;
    QPushButton* copyOemInf_;
    QPushButton* ok_;
    QMenu* systemMenu_;
};

}  // namespace kestrune
