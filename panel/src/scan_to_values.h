// The values of a scan-to job taken from its destination entry, and the
// checks made before each page: resolution table, tone conversion, page
// estimate and disk check, the scanner's own window (busy check), and the
// names of the files written. The copy job uses the same functions.
#pragma once

#include <optional>
#include <string>

#include "destinations/settings_file.h"
#include "win/system.h"

namespace velto {

// Text ids of the checks before a scan-to or copy job.
struct JobCheckTexts {
    int driverBusy = 10225;
    int noDiskRoom = 10236;
};
inline constexpr JobCheckTexts kJobCheckTexts{};

// [<DName>] Resolution -> dots per inch: 0..10 -> 100..600, 1200; else 150.
int ResolutionDpi(int index);
// [<DName>] Brightness or Contrast (-10..10) -> the tone value: x 12.7, truncated.
int ToneValue(int setting);

// The settings of one application entry.
struct ScanToEntry {
    std::string DName;
    int ScanImageType = 0;
    int ScanSizeIndex = 0;
    int ScanDpi = 200;
    int ScanBrightness = 0;
    int ScanContrast = 0;
    int SaveFormat = 0;
    std::string SaveFolder;
};
// Reads [entryIndex] DName and that section's keys with their defaults; a
// missing or empty FilePath gives "c:\" + productName (text 61184).
ScanToEntry ReadScanToEntry(const destinations::SettingsFile& settings, int entryIndex, const std::string& productName);

// Page estimate in KB by paper size (0-4) and image type; none for other sizes.
std::optional<long> PageEstimateKb(int sizeIndex, int imageType, int dpi);
// Free KB of the drive whose root is the folder's first three characters;
// none when the drive cannot tell.
std::optional<unsigned long long> FreeKb(const std::string& folder);
// True when the disk holds fewer than two pages. A drive that cannot tell
// its free space (a network path) or a size without an estimate lets the
// job go on; a full disk is then caught by the save.
bool DiskTooFullForPage(const std::string& folder, int sizeIndex, int imageType, int dpi);

// The scanner driver's own window is open: the data-source INI (DSLOC under
// the TWAIN key) exists and a top-level window has its [DS] PRODUCTFAMILY as
// title. An empty title never matches.
bool ScannerWindowOpen();

// "YYYYMMDD-hhmmss", two digits each but the year.
std::string PageStamp(const SYSTEMTIME& time);
// The PDF stamp: the same parts without leading zeros ("200537-954").
std::string PdfStamp(const SYSTEMTIME& time);
// folder + "\" + stamp + ".pdf", or the first of stamp + "-2", "-3"... that
// names no file yet: a PDF is never replaced.
std::string FreePdfName(const std::string& folder, const std::string& stamp);

// Names page files: a flatbed page by the time of its save, feeder pages by
// the batch's stamp (taken at page 1) and the page number.
class PageFileNamer {
public:
    std::string Name(const std::string& folder, bool feederPage, int pageNumber, const std::string& extension);
    std::string BatchStamp;
};

}  // namespace velto
