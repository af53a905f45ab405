// The about box: the program's icon, name and version.
#pragma once

#include <QLabel>
#include <QPushButton>

#include "forms/form.h"

namespace kestrune {

class CAboutDlg : public plat::forms::Form {
public:
    CAboutDlg();

    QLabel* Icon() const { return icon_; }
    QLabel* VersionText() const { return version_; }
    QLabel* SecondLine() const { return second_; }
    QPushButton* OkButton() const { return ok_; }

protected:
    void OnKeyPress(char& key) override;

private:
    QLabel* icon_;
    QLabel* version_;
    QLabel* second_;
    QPushButton* ok_;
};

}  // namespace kestrune
