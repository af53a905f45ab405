/*
 * Connects the buttons, keys and context menu of the main dialog to a DriverRemoval that the
 * caller owns. Buttons and keys go straight to the handlers, while menu items pass a command id
 * through OnSysCommand. The constructor creates the widgets and the menu, then calls OnInitDialog
 * to fill the menu.
 */
#include "removal_dlg.h"

#include <QContextMenuEvent>
#include <QPainter>

#include "about_dlg.h"
#include "forms/dialog_units.h"
#include "program_icon.h"

namespace kestrune {

// An unknown id gives an empty string, which OnInitDialog takes as a sign to leave the about item
// out. The text is UTF-8.
std::string LoadString(int id) {
    if (id == IDS_ABOUTBOX) return "關於 Kestrune(&A)...";
    return {};
}

// Only a reference to removal is stored, so it must outlive the dialog.
CRemovalDlg::CRemovalDlg(const DriverRemoval& removal)
    : plat::forms::Form("CRemovalDlg", "Kestrune"), removal_(removal), icon_(ProgramIcon()) {
    setFont(plat::forms::TemplateFont(QString::fromUtf8("新細明體"), 9));
    const plat::forms::DialogUnits du(font());
    setFixedSize(du.X(94), du.Y(93));
    // A modal frame with a system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    uninstall_ = new QPushButton(QStringLiteral("Uninstall"), this);
    uninstall_->setGeometry(du.Rect(15, 29, 50, 14));
    copyOemInf_ = new QPushButton(QStringLiteral("CopyOEMINF"), this);
    copyOemInf_->setGeometry(du.Rect(17, 51, 50, 14));
    ok_ = new QPushButton(QString::fromUtf8("確定"), this);
    ok_->setGeometry(du.Rect(17, 72, 50, 14));
    ok_->setDefault(true);
    connect(uninstall_, &QPushButton::clicked, this, [this] { RemoveDriver(); });
    connect(copyOemInf_, &QPushButton::clicked, this, [this] { InstallInfFiles(); });
    connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
    systemMenu_ = new QMenu(this);
    // Comes last because it adds its items to systemMenu_, which must exist by then.
    OnInitDialog();
}

void CRemovalDlg::OnInitDialog() {
    connect(systemMenu_->addAction(QString::fromUtf8("關閉(&C)")), &QAction::triggered, this,
            [this] { OnSysCommand(SC_CLOSE); });
    const std::string about = LoadString(IDS_ABOUTBOX);
    if (!about.empty()) {
        systemMenu_->addSeparator();
        QAction* item = systemMenu_->addAction(QString::fromUtf8(about.c_str()));
        item->setData(IDM_ABOUTBOX);
        connect(item, &QAction::triggered, this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    }
    setWindowIcon(icon_);
}

// The low four bits of the id are ignored, as Windows uses them internally in system commands:
// 0xF063 & 0xFFF0 is 0xF060, which closes the dialog. Ids that match nothing are dropped.
void CRemovalDlg::OnSysCommand(UINT id) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.ShowModal();
        return;
    }
    switch (id & 0xFFF0) {
        case SC_CLOSE:
            Close();
            break;
        case SC_MINIMIZE:
            showMinimized();
            break;
        case SC_RESTORE:
            showNormal();
            break;
        default:
            break;
    }
}

// The returned leftovers are discarded here; the silent modes are the ones that print them.
void CRemovalDlg::RemoveDriver() { removal_.RemoveDriver(); }

void CRemovalDlg::InstallInfFiles() { removal_.InstallInfFiles(); }

void CRemovalDlg::OnOK() { SetModalResult(plat::forms::mrOk); }

void CRemovalDlg::OnCancel() { SetModalResult(plat::forms::mrCancel); }

// Enter and Escape end the dialog through the same handlers as a button would, and the key is
// cleared only after both tests.
void CRemovalDlg::OnKeyPress(char& key) {
    if (key == 13) OnOK();
    if (key == 27) OnCancel();
    if (key == 13 || key == 27) key = 0;
}

// popup returns at once, so the chosen item arrives later through its triggered signal.
void CRemovalDlg::contextMenuEvent(QContextMenuEvent* event) { systemMenu_->popup(event->globalPos()); }

void CRemovalDlg::paintEvent(QPaintEvent* event) {
    if (!isMinimized()) {
        Form::paintEvent(event);
        return;
    }
    // Minimised without a window manager's icon: the icon centred in the client area.
    QPainter painter(this);
    const QSize size(32, 32);
    // Adding 1 before halving rounds an odd remainder up: a width of 101 leaves 69, so the icon
    // starts at 35 with 34 pixels to its right.
    painter.drawPixmap((width() - size.width() + 1) / 2, (height() - size.height() + 1) / 2,
                       icon_.pixmap(size));
}

}  // namespace kestrune
