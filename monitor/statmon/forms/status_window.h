// The status window: a form laid out from template GENERAL in the dialog
// units of its font. Other processes find it by its caption and post
// WM_COMMAND with 201 (Continue) or 202 (Delete) as a click.
#pragma once

#include <QLabel>
#include <QPushButton>

#include <functional>
#include <map>
#include <string>

#include "forms/form.h"

namespace statmon {

class StatusWindow : public plat::forms::Form {
public:
    // The window class of dialogs.
    static constexpr const char* kClassName = "#32770";

    StatusWindow(std::function<void(int id)> onCommand, std::function<void()> onCloseBox);

    // Controls by their template ids.
    bool Has(int id) const;
    QWidget* Control(int id) const;
    std::string Text(int id) const;
    void SetText(int id, const std::string& ansiText);
    bool Enabled(int id) const;
    void Enable(int id, bool on);
    // A click on button 201 or 202, as a person gives it.
    void Click(int id);

protected:
    void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnClose(plat::forms::CloseAction& action) override;

private:
    std::function<void(int)> onCommand_;
    std::function<void()> onCloseBox_;
    std::map<int, QWidget*> controls_;
    QLabel* picture_ = nullptr;
};

}  // namespace statmon
