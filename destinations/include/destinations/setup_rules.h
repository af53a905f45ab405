// The rules of the preferences dialog that need no widgets: which save
// formats and resolutions it offers, where its lists stand after a change,
// the format code it stores, which fields of an entry may be changed, and
// the checks of the names it writes.
#pragma once

#include <string>
#include <vector>

namespace destinations {

inline constexpr int kImageTypeLineArt = 0;

// The save formats offered for an entry's `Format` value and image type:
// 1 PDF, BMP, TIFF, JPEG; 0 PDF alone; any other BMP, TIFF, JPEG. Line art
// never offers JPEG.
std::vector<std::string> FormatList(int entryFormat, int imageType);

// The format position after the image type changed. oldPosition: the
// position before (-1 none); pinnedToFirst: the edited entry's list always
// stands at its first item. -1 when the position lies beyond the new list.
int FormatPositionAfterTypeChange(int oldPosition, int imageType, int newListSize, bool pinnedToFirst);

// "100 dpi" ... "600 dpi", and "1200 dpi" unless PDF is the chosen format or
// a configuration menu started the job (jobOrigin 1).
std::vector<std::string> ResolutionList(const std::string& selectedFormat, int jobOrigin);

// The resolution position kept over a rebuilt list: 1200 dpi becomes 600 dpi
// when the list has no 1200 dpi.
int ResolutionPositionAfterRebuild(int oldPosition, int newListSize);

// The stored save format (0 PDF, 1 BMP, 2 TIFF, 3 JPEG) of a format list
// position. No selection counts as the first item.
int FileCodeFor(int listSize, int position, int imageType);

// Which program fields of an entry the dialog lets the user change.
struct EntryProtection {
    bool restricted = false;  // path not editable; "Default" is shown and the stored path is kept
    bool locked = false;      // also the folder and the display name are fixed
};

// papyFind: [Papy] "Find"; documentApplication: the entry is the document
// application's own (see IsDocumentApplicationEntry).
EntryProtection ProtectionFor(int entry, const std::string& path, int papyFind, bool documentApplication);

// The text shown in the path field of a restricted entry.
inline constexpr const char* kRestrictedPathText = "Default";

// Text ids of the checks.
struct SetupRuleTexts {
    int nameTooLong = 61039;
    int emptyField = 61064;
    int nameNotAllowed = 61201;
};
inline constexpr SetupRuleTexts kSetupRuleTexts{};

// Checks the fields of an entry before it is written (texts in the system
// code page): the display name at most 8 bytes, no empty field, and a
// display name that can stand as a section name and before the bar of
// "FName". Returns 0 when they pass, else the id of the warning to show.
int CheckEntryFields(const std::string& path, const std::string& name, const std::string& displayName);

}  // namespace destinations
