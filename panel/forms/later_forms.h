// Forms that WinMain creates after the scan dialog and that their own
// features fill in: the phone book, its editor and speed-dial dialog, the
// application list editor and the preferences dialog.
#pragma once

#include <memory>

#include "forms/form.h"
#include "phbk_forms.h"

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

class TEditApForm : public plat::forms::Form {
public:
    TEditApForm();
    int EditEntryIndex = 0;
};

class TSetupForm : public plat::forms::Form {
public:
    TSetupForm();
};

}  // namespace velto
