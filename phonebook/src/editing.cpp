/*
 * Changes the phone-book working copy for the dialogs and builds the rows they show. Group slots
 * refer to entries by one-byte codes: 0-99 for speed dials, 100-111 for one-touch keys, 255 for a
 * free slot. The first six one-touch keys double as group keys, so an edit to entries or members
 * has to keep the slot table and the key flags in step; the deletes do this with DropEverywhere
 * and GroupSweep. Entry and group indices are not range-checked here, so callers must pass valid
 * ones.
 */
#include "editing.h"

#include <algorithm>
#include <cstring>

#include "win/codepage.h"

namespace phonebook {
namespace {

PhoneRecord& Key(PhoneBook& book, int i) { return book.oneTouch[static_cast<std::size_t>(i)]; }
const PhoneRecord& Key(const PhoneBook& book, int i) { return book.oneTouch[static_cast<std::size_t>(i)]; }
PhoneRecord& Dial(PhoneBook& book, int i) { return book.speedDial[static_cast<std::size_t>(i)]; }
const PhoneRecord& Dial(const PhoneBook& book, int i) { return book.speedDial[static_cast<std::size_t>(i)]; }

void Empty(PhoneRecord& r) {
    r.name.clear();
    r.number.clear();
    r.flag = kEmpty;
}

// Every member slot of every group that holds code becomes free.
void DropEverywhere(PhoneBook& book, int code) {
    for (int g = 0; g < kGroupCount; ++g)
        for (int k = 0; k < kGroupSlots; ++k)
            if (book.Slot(g, k) == code) book.Slot(g, k) = kEmpty;
}

bool InGroup(const PhoneBook& book, int group, int code) {
    for (int k = 0; k < kGroupSlots; ++k)
        if (book.Slot(group, k) == code) return true;
    return false;
}

// Shortens the name for the list only; the stored name is not touched.
std::string ListName(const std::string& name) { return name.substr(0, plat::FitAnsiBytes(name, kListNameWidth)); }

// The name of a member code: speed dials 0-99, then one-touch keys.
const std::string& MemberName(const PhoneBook& book, int code) {
    return code < kOneTouchBase ? Dial(book, code).name : Key(book, code - kOneTouchBase).name;
}

}  // namespace

EntryRow OneTouchRow(const PhoneBook& book, int index) {
    const PhoneRecord& key = Key(book, index);
    EntryRow row{OneTouchCaption(index), "", "", key.flag != kEmpty};
    // The label follows the key's index, not its flag: key index 2 shows "Group3".
    if (key.flag >= kGroupBase && key.flag < kGroupBase + kGroupCount)
        row.name = "Group" + std::to_string(index + 1);
    else if (row.columns) {
        row.name = key.name;
        row.number = key.number;
    }
    return row;
}

EntryRow SpeedDialRow(const PhoneBook& book, int index) {
    const PhoneRecord& dial = Dial(book, index);
    EntryRow row{SpeedDialCaption(index), "", "", dial.flag != kEmpty};
    if (row.columns) {
        row.name = dial.name;
        row.number = dial.number;
    }
    return row;
}

bool NumberKeyAccepted(char c) {
    return (c >= '0' && c <= '9') || c == '#' || c == '*' || c == '-' || c == ' ' || c == 8;
}

std::string CleanNumber(const std::string& typed) {
    // "555x12" is stored as "555". A foreign character at the start leaves nothing, which
    // SaveEntry reports as an empty entry.
    const std::size_t end = typed.find_first_not_of("0123456789 -#*");
    return end == std::string::npos ? typed : typed.substr(0, end);
}

std::string BoxText(const std::string& stored) {
    std::string text(stored.c_str());
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

OneTouchMenu OneTouchMenuFor(const PhoneBook& book, int index) {
    const std::uint32_t flag = Key(book, index).flag;
    if (flag < kGroupBase) return {true, true};
    if (flag == kEmpty) return {true, false};
    // Flags 112 to 254 end here: such a key stands for a group, and its contents change through
    // the member functions instead.
    return {false, false};
}

bool OneTouchEditable(const PhoneBook& book, int index) { return OneTouchMenuFor(book, index).edit; }

int SaveEntry(PhoneBook& book, bool oneTouch, int index, const std::string& name, const std::string& typedNumber) {
    const std::string number = CleanNumber(typedNumber);
    // The checks come before the first write, so a refused entry leaves the book as it was. The
    // number is judged after cleaning, so characters that were cut off do not count towards its
    // length.
    if (Blank(name) || number.empty()) return kEditingTexts.emptyEntry;
    // The device fields hold 20 and 40 bytes of text.
    if (name.size() > static_cast<std::size_t>(kNameMax) || number.size() > static_cast<std::size_t>(kNumberMax))
        return kEditingTexts.tooLong;
    if (oneTouch) {
        // The flag is the entry's own code: key index 3 gets 103. Slots that already hold this
        // code are left alone, so the edited entry stays a member of its groups.
        Key(book, index) = {name, number, static_cast<std::uint32_t>(kOneTouchBase + index)};
        // The key holds a number now, so it stops being its group's key.
        if (index < kGroupCount)
            for (int k = 0; k < kGroupSlots; ++k) book.Slot(index, k) = kEmpty;
    } else {
        Dial(book, index) = {name, number, static_cast<std::uint32_t>(index)};
    }
    return 0;
}

void GroupSweep(PhoneBook& book) {
    // A key that holds a number has a flag below 112 and is kept even when its group has no
    // members.
    for (int g = 0; g < kGroupCount; ++g)
        if (GroupMembers(book, g).empty() && Key(book, g).flag >= kGroupBase) Empty(Key(book, g));
}

void DeleteOneTouch(PhoneBook& book, const std::vector<int>& indices) {
    for (int i : indices) {
        // Group keys and free keys in the selection are passed over; a group key is freed only by
        // the sweep, once its group has no members.
        if (Key(book, i).flag >= kGroupBase) continue;
        Empty(Key(book, i));
        DropEverywhere(book, kOneTouchBase + i);
    }
    // Runs after the last drop, because dropping a code may have taken the last member out of a
    // group.
    GroupSweep(book);
}

void DeleteSpeedDial(PhoneBook& book, const std::vector<int>& indices) {
    for (int i : indices) {
        Empty(Dial(book, i));
        DropEverywhere(book, i);
    }
    GroupSweep(book);
}

std::vector<MemberRow> GroupMembers(const PhoneBook& book, int group) {
    std::vector<MemberRow> rows;
    for (int k = 0; k < kGroupSlots; ++k) {
        const int code = book.Slot(group, k);
        if (code == kEmpty) continue;
        // Also keeps MemberName in range: code 112 would read key index 12, and the last one is
        // 11.
        if (code >= kOneTouchBase + kOneTouchCount) break;
        rows.push_back({MemberCaption(code), ListName(MemberName(book, code)), k, code});
    }
    return rows;
}

std::vector<MemberRow> AddCandidates(const PhoneBook& book, int group) {
    std::vector<MemberRow> rows;
    if (GroupMembers(book, group).size() >= static_cast<std::size_t>(kGroupSlots)) return rows;
    for (int i = 0; i < kSpeedDialCount; ++i) {
        const PhoneRecord& dial = Dial(book, i);
        if (InGroup(book, group, i) || dial.flag == kEmpty || Blank(dial.name)) continue;
        rows.push_back({MemberCaption(i), ListName(dial.name), 0, i});
    }
    for (int c = kOneTouchBase; c < kOneTouchBase + kOneTouchCount; ++c) {
        const PhoneRecord& key = Key(book, c - kOneTouchBase);
        // The flag test leaves out free keys and group keys alike. The group's own key cannot join
        // because AddMembers turns it into the group key: for group 2 that is code 102.
        if (InGroup(book, group, c) || key.flag >= kGroupBase || c == kOneTouchBase + group || Blank(key.name))
            continue;
        rows.push_back({MemberCaption(c), ListName(key.name), 0, c});
    }
    return rows;
}

void AddMembers(PhoneBook& book, int group, const std::vector<int>& codes) {
    for (int code : codes) {
        int slot = 0;
        while (slot < kGroupSlots && book.Slot(group, slot) != kEmpty) ++slot;
        // With no free slot the key is not touched either, so a full group changes nothing.
        if (slot == kGroupSlots) continue;
        book.Slot(group, slot) = static_cast<BYTE>(code);
        PhoneRecord& key = Key(book, group);
        const std::uint32_t old = key.flag;
        key = {"", "", static_cast<std::uint32_t>(kGroupBase + group)};
        // A number that lived on the key leaves every group.
        if (old <= 0xFF) DropEverywhere(book, static_cast<int>(old));
    }
}

void RemoveMembers(PhoneBook& book, int group, const std::vector<int>& slots) {
    // Slots are not closed up: freeing slot 1 of 0-2 leaves a gap that GroupMembers skips and the
    // next AddMembers fills first.
    for (int k : slots)
        if (k >= 0 && k < kGroupSlots) book.Slot(group, k) = kEmpty;
    // Sets only the flag; unlike DeleteAllMembers, it leaves the key's name and number as they
    // are.
    if (GroupMembers(book, group).empty()) Key(book, group).flag = kEmpty;
}

void DeleteAllMembers(PhoneBook& book, int group) {
    for (int k = 0; k < kGroupSlots; ++k) book.Slot(group, k) = kEmpty;
    Empty(Key(book, group));
}

bool GroupHasMembers(const PhoneBook& book, int group) {
    const std::uint32_t flag = Key(book, group).flag;
    // Judges by the key's flag and not by the slots, so it relies on the edits above to keep the
    // two in step.
    return flag >= kGroupBase && flag != kEmpty;
}

}  // namespace phonebook
