// The three summaries of an entry's scan settings shown in the list
// editor's rows: image type, paper size and resolution.
#pragma once

#include <array>
#include <string>

#include "destinations/settings_file.h"

namespace destinations {

struct ScanSummary {
    std::string imageType;
    std::string scanSize;
    std::string resolution;
};

// Reads the entry's [index] "DName" and from that section "ImageType" (0),
// "ScanSize" (0) and "Resolution" (2), and sets the summaries. typeTexts are
// the texts of line art, grey and colour (61004-61006). A value outside its
// range leaves that summary as it was.
void DescribeScanSettings(const SettingsFile& file, int entry, const std::array<std::string, 3>& typeTexts,
                          ScanSummary& summary);

}  // namespace destinations
