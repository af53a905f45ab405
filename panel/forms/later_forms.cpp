/*
 * Connects the phone book form to the panel by packing the panel's texts, messages, driver state
 * and paths into services for the base class.
 */
#include "later_forms.h"

#include "binding_flash.h"
#include "common_unit.h"
#include "forms/application.h"
#include "logo_form.h"

namespace velto {

TPhBkForm::TPhBkForm() : PhBkFormBase("TPhBkForm") {}
TPhBkForm::~TPhBkForm() = default;

void TPhBkForm::Bind(TLogoForm& logo, TEditForm& editForm, TAddSpeedDialForm& addForm) {
    // device_ owns the flash device; the services carry only a raw pointer to it, so it must live
    // as long as they are used.
    device_ = std::make_unique<phonebook::BindingFlash>(logo.Driver);
    phonebook::PhoneBookServices services;
    // The callbacks hold the panel by reference, so it must outlive their use.
    services.LoadRcString = [&logo](int id) { return logo.LoadRcString(id); };
    services.OwnString = [](int) { return std::string("1-Touch"); };  // the program's own table for 61082
    services.ShowMessage = [&logo](plat::forms::Form* owner, int textId, int style) {
        ShowErrorMessage(logo, owner, 0, textId, 0, style);
    };
    services.ApplyFormHelpers = [](plat::forms::Form& form) { ApplyFormHelpers(form); };
    services.PhoneBookPresent = [&logo] { return logo.Driver.PhoneBookPresent == 1; };
    services.Device = device_.get();
    services.TableIniPath = phonebook::TableIniPath(logo.ProgramPath());
    PhBkFormBase::Bind(std::move(services), editForm, addForm);
}

TEditForm::TEditForm() : EditFormBase("TEditForm") {}
TAddSpeedDialForm::TAddSpeedDialForm() : AddSpeedDialFormBase("TAddSpeedDialForm") {}

}  // namespace velto
