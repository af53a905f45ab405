#include "later_forms.h"

#include "forms/application.h"

namespace velto {

TPhBkForm::TPhBkForm() : Form("TPhBkForm", plat::forms::ApplicationTitle()) {}
TEditForm::TEditForm() : Form("TEditForm", plat::forms::ApplicationTitle()) {}
TAddSpeedDialForm::TAddSpeedDialForm() : Form("TAddSpeedDialForm", plat::forms::ApplicationTitle()) {}
TEditApForm::TEditApForm() : Form("TEditApForm", plat::forms::ApplicationTitle()) {}
TSetupForm::TSetupForm() : Form("TSetupForm", plat::forms::ApplicationTitle()) {}

}  // namespace velto
