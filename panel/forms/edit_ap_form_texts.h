// Text ids of the application list editor: caption, column heads, buttons,
// the image-type summaries and the delete question; the folder entry's name
// and the product name go into the list that Update writes afresh.
#pragma once

namespace velto {

struct EditApFormTexts {
    int caption = 61023;
    int columns[5] = {61024, 61025, 61003, 61044, 61045};  // name, display name, type, size, resolution
    int addBtn = 61026;
    int renameBtn = 61028;
    int delBtn = 61027;
    int updateBtn = 61198;
    int okBtn = 61016;
    int imageTypes[3] = {61004, 61005, 61006};
    int deleteQuestion = 61069;
    int fileEntryName = 61043;
    int productName = 61184;
};
inline constexpr EditApFormTexts kEditApFormTexts{};

}  // namespace velto
