/*
 * Builds a fixed-size box whose children are laid out in dialog units, and ends it with a modal
 * result from the button or from the keyboard. The caller runs it with ShowModal; nothing is kept
 * between runs.
 */
#include "about_dlg.h"

#include "forms/dialog_units.h"
#include "program_icon.h"
#include "win/codepage.h"

namespace kestrune {

CAboutDlg::CAboutDlg() : plat::forms::Form("CAboutDlg", plat::Utf8ToAnsi("關於 Kestrune")) {
    setFont(plat::forms::TemplateFont(QString::fromUtf8("新細明體"), 9));
    // The units are derived from font(), so the font has to be set first or every rectangle below
    // would be scaled for another one.
    const plat::forms::DialogUnits du(font());
    setFixedSize(du.X(235), du.Y(55));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    icon_ = new QLabel(this);
    icon_->setGeometry(du.Rect(11, 17, 20, 20));
    icon_->setPixmap(ProgramIcon().pixmap(32, 32));
    version_ = new QLabel(QStringLiteral("Kestrune Version 1.0"), this);
    version_->setGeometry(du.Rect(40, 10, 119, 8));
    second_ = new QLabel(QString::fromUtf8("印表機驅動程式移除工具"), this);
    second_->setGeometry(du.Rect(40, 25, 119, 8));
    ok_ = new QPushButton(QString::fromUtf8("確定"), this);
    ok_->setGeometry(du.Rect(178, 7, 50, 14));
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { SetModalResult(plat::forms::mrOk); });
}

// Enter (13) gives the same result as the button, Escape (27) gives mrCancel. The key is cleared
// last because both tests still read it.
void CAboutDlg::OnKeyPress(char& key) {
    if (key == 13) SetModalResult(plat::forms::mrOk);
    if (key == 27) SetModalResult(plat::forms::mrCancel);
    if (key == 13 || key == 27) key = 0;
}

}  // namespace kestrune
