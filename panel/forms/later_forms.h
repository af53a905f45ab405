// Forms that WinMain creates after the scan dialog and that their own
// features fill in: the phone book, its editor and speed-dial dialog, the
// application list editor and the preferences dialog.
#pragma once

#include "forms/form.h"

namespace velto {

class TPhBkForm : public plat::forms::Form {
public:
    TPhBkForm();
};

class TEditForm : public plat::forms::Form {
public:
    TEditForm();
};

class TAddSpeedDialForm : public plat::forms::Form {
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
