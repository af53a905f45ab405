#include "main_form.h"

#include <QVBoxLayout>

#include "common_unit.h"
#include "forms/application.h"
#include "logo_form.h"

namespace velto {

TMainForm::TMainForm(TLogoForm& logo) : Form("TMainForm", plat::forms::ApplicationTitle()), logo_(logo) {
    FuncCombox = new QComboBox(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FuncCombox);
}

void TMainForm::FillDestinationList() {
    const destinations::SettingsFile settings = logo_.Settings();
    const int count = settings.ReadInteger("ApInfo", "ApNumber", 3);
    FuncCombox->clear();
    for (int i = 0; i < count; ++i) {
        const std::string fName = settings.ReadString(std::to_string(i), "FName", "");
        FuncCombox->addItem(plat::forms::Text(fName.substr(0, fName.find('|'))));
    }
}

void TMainForm::OnShow() {
    ApplyFormHelpers(*this);
    FillDestinationList();
}

void TMainForm::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    // Command 0 ends the program, as the tray's Exit does.
    if (message == WM_PANEL_REQUEST && lParam == 0) logo_.Exit1Click(nullptr);
}

}  // namespace velto
