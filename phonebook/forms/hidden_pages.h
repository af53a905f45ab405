// The phone-book dialog's two hidden pages of device menu and fax settings:
// filled with their texts and choices when the dialog is made, never shown,
// and read by nothing.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>
#include <functional>
#include <map>
#include <string>

namespace phonebook {

class HiddenSettingsPages {
public:
    explicit HiddenSettingsPages(QWidget* parent);

    // Texts and choices; text gives LoadRcString of an id.
    void Fill(const std::function<std::string(int)>& text);
    // RangeEdt, RangeLbl and RangeUpDown are shown exactly while ZomCombx has
    // item 1 selected.
    void ZomCombxChange();

    QWidget* MenuTabSheet;
    QWidget* FaxTabSheet;
    QLineEdit* RangeEdt;
    QLabel* RangeLbl;
    QSpinBox* RangeUpDown;

    // A control by its name ("ZomCombx", "LangLbl", ...); null when unknown.
    QComboBox* Combo(const std::string& name) const;
    QLabel* Label(const std::string& name) const;

private:
    QComboBox* NewCombo(QWidget* page, const std::string& name);
    QLabel* NewLabel(QWidget* page, const std::string& name);

    std::map<std::string, QComboBox*> combos_;
    std::map<std::string, QLabel*> labels_;
};

}  // namespace phonebook
