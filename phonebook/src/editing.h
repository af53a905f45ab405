// The edits the phone-book dialogs make to the working copy: saving one
// entry, deleting entries, the group views and the add list, adding and
// removing group members. Plain logic, so that it is tested without widgets.
#pragma once

#include <string>
#include <vector>

#include "phone_book.h"

namespace phonebook {

// Text ids of the editor's messages.
struct EditingTexts {
    int emptyEntry = 61096;
    int badCharacter = 61097;
    int tooLong = 61197;
    int numberTooLong = 61199;
    int confirmDeleteGroup = 61195;
};
inline constexpr EditingTexts kEditingTexts{};

// The name column of member and candidate rows is cut to this many bytes.
inline constexpr std::size_t kListNameWidth = 21;

// What a row of the one-touch or speed-dial list shows.
struct EntryRow {
    std::string caption;
    std::string name;
    std::string number;
    bool columns = false;  // false: the row shows only its caption
};
EntryRow OneTouchRow(const PhoneBook& book, int index);
EntryRow SpeedDialRow(const PhoneBook& book, int index);

// A row of the group view (slot: the member slot) or of the add list
// (code: the candidate's entry code).
struct MemberRow {
    std::string caption;
    std::string name;
    int slot = 0;
    int code = 0;
};

// A character the number box accepts: 0-9, #, *, -, space and backspace.
bool NumberKeyAccepted(char c);
// The number as stored: up to its first character outside 0-9, space,
// "-", "#" and "*".
std::string CleanNumber(const std::string& typed);
// The text a box shows for a stored field: without trailing spaces, up to
// the first NUL.
std::string BoxText(const std::string& stored);
// Empty or only spaces.
bool Blank(const std::string& text);

// Whether the editor's menu offers Edit and Delete for one-touch key i.
struct OneTouchMenu {
    bool edit = false;
    bool remove = false;
};
OneTouchMenu OneTouchMenuFor(const PhoneBook& book, int index);
// The editor opens on keys that hold a number or nothing, not on group keys.
bool OneTouchEditable(const PhoneBook& book, int index);

// OK of the editor: 0 when saved, else the text id of the message shown (the
// editor stays open).
int SaveEntry(PhoneBook& book, bool oneTouch, int index, const std::string& name, const std::string& typedNumber);

// Deletes of the one-touch and speed-dial menus (the selected indices), each
// followed by the group sweep.
void DeleteOneTouch(PhoneBook& book, const std::vector<int>& indices);
void DeleteSpeedDial(PhoneBook& book, const std::vector<int>& indices);
// Frees the key of every group left without members.
void GroupSweep(PhoneBook& book);

// The members of group g, in slot order. A member code above 111 (a damaged
// image) ends the list at that slot.
std::vector<MemberRow> GroupMembers(const PhoneBook& book, int group);
// The entries that can join group g; none while the group is full.
std::vector<MemberRow> AddCandidates(const PhoneBook& book, int group);
// Adds the codes to group g: each takes the first free slot (skipped when
// there is none) and key g becomes the group's key.
void AddMembers(PhoneBook& book, int group, const std::vector<int>& codes);
// Frees the given slots; a group left without members frees its key.
void RemoveMembers(PhoneBook& book, int group, const std::vector<int>& slots);
// Empties the group and its key.
void DeleteAllMembers(PhoneBook& book, int group);
// Whether the group menu offers Delete and Delete All.
bool GroupHasMembers(const PhoneBook& book, int group);

}  // namespace phonebook
