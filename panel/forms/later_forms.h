// Forms that WinMain creates after the scan dialog and that their own
// features fill in: the phone book, its editor and speed-dial dialog, the
// application list editor and the preferences dialog (edit_ap_form.h,
// setup_form.h).
#pragma once

#include <memory>

#include "forms/form.h"
#include "edit_ap_form.h"
#include "phbk_forms.h"
#include "setup_form.h"

namespace velto {

class TLogoForm;
class TEditForm;
class TAddSpeedDialForm;

class TPhBkForm : public phonebook::PhBkFormBase {
public:
    TPhBkForm();
    ~TPhBkForm() override;
    // The panel's texts, messages and driver, and the two sub-dialogs.
    void Bind(TLogoForm& logo, TEditForm& editForm, TAddSpeedDialForm& addForm);

private:
    std::unique_ptr<phonebook::FlashDevice> device_;
};

class TEditForm : public phonebook::EditFormBase {
public:
    TEditForm();
};

class TAddSpeedDialForm : public phonebook::AddSpeedDialFormBase {
public:
    TAddSpeedDialForm();
};

}  // namespace velto
