/*
 * Turns the numbers stored for an entry into row texts by following its DName to the section with
 * the scan settings and using each number as a table index.
 */
#include "destinations/entry_summary.h"

namespace destinations {

void DescribeScanSettings(const SettingsFile& file, int entry, const std::array<std::string, 3>& typeTexts,
                          ScanSummary& summary) {
    // The row texts as the list has always shown them, trailing blanks included.
    static const char* const kSizes[] = {"A4", "Letter ", "B5 ", "A5 ", "Business Card "};
    // The position is the stored value, so the order must not change; the fallback 2 shows "200 ".
    static const char* const kResolutions[] = {"100 ", "150 ", "200 ", "250 ", "300 ", "350 ",
                                               "400 ", "450 ", "500 ", "600 ", "1200 "};
    const std::string section = file.ReadString(std::to_string(entry), "DName", "");
    const int type = file.ReadInteger(section, "ImageType", 0);
    const int size = file.ReadInteger(section, "ScanSize", 0);
    const int resolution = file.ReadInteger(section, "Resolution", 2);
    // The bounds here repeat the table sizes and must grow with them. A summary reused for several
    // rows keeps the previous text when a value is out of range.
    if (type >= 0 && type < 3) summary.imageType = typeTexts[static_cast<std::size_t>(type)];
    if (size >= 0 && size < 5) summary.scanSize = kSizes[size];
    if (resolution >= 0 && resolution < 11) summary.resolution = kResolutions[resolution];
}

}  // namespace destinations
