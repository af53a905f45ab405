// Text ids of the phone-book dialogs: captions, buttons, tabs, column heads
// and menu items. The messages are those of the editing and transfer code
// (kEditingTexts, kTransferTexts); the texts of the two hidden settings pages
// are never shown and stay in their own table.
#pragma once

namespace phonebook {

struct PhBkFormTexts {
    int menuSettings = 61098;        // caption without a phone book
    int menuAndFaxSettings = 61099;  // caption with one
    int downPHBKBtn = 61077;
    int uploadBtn = 61078;
    int remove = 61027;     // Delete1, MenuItem2, Delete2
    int removeAll = 61190;  // DeleteAll2 (DeleteAll1 and MenuItem3 stay hidden)
    int add = 61088;        // Add1
    int edit = 61028;       // Edit1, MenuItem1
    int selLbl = 61192;
    int phoneTabSheet = 61075;
    int oneTouchTab = 61079;
    int speedDialTab = 61080;  // also the editor's TouchLbl for a speed dial
    int groupTab = 61081;
    int oneTouch = 61082;  // column head; the editor's TouchLbl takes the program's own text
    int name = 61083;
    int number = 61084;
    int speedDialKey = 61085;
    int importtofile = 61193;
    int exporttofile = 61194;
    int editOneTouchCaption = 61092;
    int editSpeedDialCaption = 61090;
};
inline constexpr PhBkFormTexts kPhBkFormTexts{};

struct EditFormTexts {
    int nameLbl = 61083;
    int numberLbl = 61084;
    int okBtn = 61016;
    int cancelBtn = 61022;
};
inline constexpr EditFormTexts kEditFormTexts{};

struct AddSpeedDialFormTexts {
    int caption = 61087;
    int columns[3] = {61085, 61082, 61083};  // speed dial key "\" 1-touch; name
    int addBtn = 61088;
    int cancelBtn = 61022;
};
inline constexpr AddSpeedDialFormTexts kAddSpeedDialFormTexts{};

}  // namespace phonebook
