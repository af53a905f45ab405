// What the phone-book dialogs use from the panel program: its texts, its
// message box, the form helpers, the phone-book capability and the device.
#pragma once

#include <functional>
#include <string>

#include "forms/form.h"
#include "transfer.h"

namespace phonebook {

struct PhoneBookServices {
    // LoadRcString of the panel's rc.ini.
    std::function<std::string(int)> LoadRcString;
    // A text of the program's own string table.
    std::function<std::string(int)> OwnString;
    // ShowErrorMessage of a text id with the box style, owned by the form.
    std::function<void(plat::forms::Form*, int textId, int style)> ShowMessage;
    // DrawFormBaseline, SetFormFont and ScaleFormToScreen.
    std::function<void(plat::forms::Form&)> ApplyFormHelpers;
    std::function<bool()> PhoneBookPresent;
    FlashDevice* Device = nullptr;
    std::string TableIniPath;
};

}  // namespace phonebook
