/*
 * Holds the rules for an entry's formats, resolutions, protection and names, as functions without
 * state of their own. A format or resolution is handled as a position in a list of varying length,
 * so it has a meaning only together with the list it came from; some functions build these lists,
 * others carry a position over to a new list or turn it into a file code.
 */
#include "destinations/setup_rules.h"

#include <algorithm>
#include <cctype>

#include "destinations/copy_presets.h"
#include "win/codepage.h"

namespace destinations {

std::vector<std::string> FormatList(int entryFormat, int imageType) {
    const bool lineArt = imageType == kImageTypeLineArt;
    std::vector<std::string> list;
    if (entryFormat == 0) return {"PDF"};
    if (entryFormat == 1) list.push_back("PDF");
    // Line art drops JPEG, so the list has four or three formats with PDF and three or two
    // without; a size of three is ambiguous unless the image type is known.
    list.push_back("BMP");
    list.push_back("TIFF");
    if (!lineArt) list.push_back("JPEG");
    return list;
}

int FormatPositionAfterTypeChange(int oldPosition, int imageType, int newListSize, bool pinnedToFirst) {
    int position;
    if (pinnedToFirst) position = 0;
    else if (oldPosition == 3 && imageType == kImageTypeLineArt) position = 1;
    else if (newListSize == 2) position = oldPosition == 0 ? 0 : oldPosition == 1 ? 1 : oldPosition - 1;
    else position = oldPosition == -1 ? 0 : oldPosition;
    return position >= 0 && position < newListSize ? position : -1;
}

std::vector<std::string> ResolutionList(const std::string& selectedFormat, int jobOrigin) {
    std::vector<std::string> list;
    for (const int dpi : {100, 150, 200, 250, 300, 350, 400, 450, 500, 600}) list.push_back(std::to_string(dpi) + " dpi");
    // This is the eleventh item, at position 10.
    if (selectedFormat != "PDF" && jobOrigin != 1) list.push_back("1200 dpi");
    return list;
}

int ResolutionPositionAfterRebuild(int oldPosition, int newListSize) {
    // When 1200 dpi drops out, position 10 becomes 9, which is 600 dpi.
    if (newListSize == 10 && oldPosition >= 10) return oldPosition - 1;
    return oldPosition;
}

// Codes follow the full order PDF 0, BMP 1, TIFF 2, JPEG 3. Lists without PDF are therefore
// shifted by one: TIFF at position 1 gives 2. A position outside the list counts as the first.
int FileCodeFor(int listSize, int position, int imageType) {
    if (position < 0 || position >= listSize) position = 0;
    switch (listSize) {
    case 1: return 0;
    case 2: return position + 1;
    case 3: return imageType == kImageTypeLineArt ? position : position + 1;
    default: return position;
    }
}

EntryProtection ProtectionFor(int entry, const std::string& path, int papyFind, bool documentApplication) {
    // Entries 0 to 2 are restricted when papyFind is 0, otherwise only 0 and 1; an empty path
    // restricts any entry.
    const int limit = papyFind == 0 ? 3 : 2;
    EntryProtection protection;
    protection.restricted = path.empty() || entry < limit;
    protection.locked = protection.restricted && papyFind == 0 && documentApplication;
    return protection;
}

namespace {

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The names of the file's own sections that an entry's settings section
// must never take.
bool IsControlSectionName(const std::string& name) {
    // Profile section names ignore case, so "SETUP" would land in the same section as "Setup".
    for (const char* reserved : {"ApInfo", "BtnNo", "copy", "Setup", "Papy"})
        if (EqualsIgnoringCase(name, reserved)) return true;
    for (const int mode : kCopyModes)
        for (int preset = 0; preset < kCopyPresetsPerMode; ++preset)
            if (EqualsIgnoringCase(name, CopyPresetSection(mode, preset))) return true;
    return false;
}

// Single-byte characters only: the trail byte of a double-byte character
// may equal '|' or '[' and is no such character.
bool HoldsForbiddenCharacter(const std::string& name) {
    for (const char c : {'|', '[', ']', '='})
        if (plat::FindAnsiChar(name, c) != std::string::npos) return true;
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The name must not be empty, since front() and back() need a character; CheckEntryFields tests
// that first. A name of digits only could collide with the numbered entry sections.
bool NameAllowed(const std::string& name) {
    if (name.front() == ';' || name.front() == ' ' || name.back() == ' ') return false;
    if (std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    if (IsControlSectionName(name)) return false;
    return !HoldsForbiddenCharacter(name);
}

}  // namespace

int CheckEntryFields(const std::string& path, const std::string& name, const std::string& displayName) {
    // The limit counts bytes, so eight allow four double-byte characters. This test comes first
    // and wins over an empty path.
    if (displayName.size() > 8) return kSetupRuleTexts.nameTooLong;
    if (path.empty() || name.empty() || displayName.empty()) return kSetupRuleTexts.emptyField;
    if (!NameAllowed(displayName)) return kSetupRuleTexts.nameNotAllowed;
    return 0;
}

}  // namespace destinations
