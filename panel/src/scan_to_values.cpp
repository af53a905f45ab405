/*
 * Turns the INI settings of one destination entry into dots per inch, tone values and a save
 * folder, and decides before a page whether scanning can go on. Size, type and resolution feed a
 * page estimate that is weighed against the drive's free space. A separate chain leads from the
 * registry to the data-source INI and on to a window title, to tell whether the scanner's window
 * is open. The free functions keep no state; the page namer does, holding its batch stamp between
 * calls.
 */
#include "scan_to_values.h"

#include <cstdio>

#include "destinations/registry_read.h"
#include "driver_binding/twain_key.h"
#include "exact_product.h"
#include "win/files.h"
#include "win/registry.h"
#include "win/window.h"

namespace velto {

int ResolutionDpi(int index) {
    // Steps of 50 end at index 8 (500); 9 is 600 and 10 is 1200, so no simple formula can replace
    // the table.
    static constexpr int kDpi[] = {100, 150, 200, 250, 300, 350, 400, 450, 500, 600, 1200};
    return index >= 0 && index <= 10 ? kDpi[index] : 150;
}

// A setting of 3 gives 38.1, cut to 38.
int ToneValue(int setting) { return int(TruncatedProduct(setting, 12.7)); }

ScanToEntry ReadScanToEntry(const destinations::SettingsFile& settings, int entryIndex, const std::string& productName) {
    ScanToEntry e;
    // Has to come first: the name read here is the section that holds the other keys.
    e.DName = settings.ReadString(std::to_string(entryIndex), "DName", std::string());
    e.ScanImageType = settings.ReadInteger(e.DName, "ImageType", 0);
    e.ScanSizeIndex = settings.ReadInteger(e.DName, "ScanSize", 0);
    // A missing key gives index 2, 200 dpi, while a number outside the table gives 150.
    e.ScanDpi = ResolutionDpi(settings.ReadInteger(e.DName, "Resolution", 2));
    e.ScanBrightness = ToneValue(settings.ReadInteger(e.DName, "Brightness", 0));
    e.ScanContrast = ToneValue(settings.ReadInteger(e.DName, "Contrast", 0));
    e.SaveFormat = settings.ReadInteger(e.DName, "File", 0);
    e.SaveFolder = settings.ReadString(e.DName, "FilePath", std::string());
    if (e.SaveFolder.empty()) e.SaveFolder = "c:\\" + productName;
    return e;
}

// For 8.5 x 11 inches at 200 dpi, w is 1700 and h 2200: type 1 gives 3652 KB, the other types 212
// x 2200 / 1024 = 455 KB.
std::optional<long> PageEstimateKb(int sizeIndex, int imageType, int dpi) {
    static constexpr double kInches[5][2] = {{8.27, 11.69}, {8.5, 11}, {7.17, 10.12}, {5.83, 8.27}, {4, 2.5}};
    if (sizeIndex < 0 || sizeIndex > 4) return std::nullopt;
    const long w = TruncatedProduct(dpi, kInches[sizeIndex][0]);
    const long h = TruncatedProduct(dpi, kInches[sizeIndex][1]);
    // Colour is counted at one bit per pixel like line art.
    return imageType == 1 ? (w * h) / 1024 : ((w / 8) * h) / 1024;
}

std::optional<unsigned long long> FreeKb(const std::string& folder) {
    const std::string root = folder.substr(0, 3);
    DWORD sectors = 0, bytes = 0, freeClusters = 0, total = 0;
    if (!GetDiskFreeSpaceA(root.c_str(), &sectors, &bytes, &freeClusters, &total)) return std::nullopt;
    // The cast makes the product 64 bits wide; in 32 bits it would wrap at 4 GB.
    return (static_cast<unsigned long long>(sectors) * bytes * freeClusters) / 1024;
}

bool DiskTooFullForPage(const std::string& folder, int sizeIndex, int imageType, int dpi) {
    const std::optional<long> page = PageEstimateKb(sizeIndex, imageType, dpi);
    const std::optional<unsigned long long> free = FreeKb(folder);
    // A zero estimate would divide by zero below, so it counts as unknown.
    if (!page || !free || *page <= 0) return false;
    // Whole pages only: at 455 KB a page, 900 KB free gives 1 and stops the job, 910 KB gives 2
    // and passes.
    return *free / static_cast<unsigned long long>(*page) < 2;
}

bool ScannerWindowOpen() {
    const destinations::RegistryText location = destinations::ReadRegistryText(HKEY_LOCAL_MACHINE, kTwainKey, "DSLOC");
    if (location.status != ERROR_SUCCESS || location.text.empty()) return false;
    const destinations::SettingsFile dataSource(location.text);
    if (!dataSource.Exists()) return false;
    const std::string title = dataSource.ReadString("DS", "PRODUCTFAMILY", std::string());
    // An empty title would match any untitled window.
    if (title.empty()) return false;
    return FindWindowA(nullptr, title.c_str()) != nullptr;
}

std::string PageStamp(const SYSTEMTIME& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%u%02u%02u-%02u%02u%02u", unsigned(t.wYear), unsigned(t.wMonth), unsigned(t.wDay),
                  unsigned(t.wHour), unsigned(t.wMinute), unsigned(t.wSecond));
    return text;
}

std::string PdfStamp(const SYSTEMTIME& t) {
    char text[32];
    // Unpadded parts can coincide: 11 January and 1 November 2005 both begin "2005111".
    // FreePdfName keeps such files apart.
    std::snprintf(text, sizeof text, "%u%u%u-%u%u%u", unsigned(t.wYear), unsigned(t.wMonth), unsigned(t.wDay),
                  unsigned(t.wHour), unsigned(t.wMinute), unsigned(t.wSecond));
    return text;
}

std::string FreePdfName(const std::string& folder, const std::string& stamp) {
    std::string name = folder + "\\" + stamp + ".pdf";
    for (int n = 2; GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; ++n)
        name = folder + "\\" + stamp + "-" + std::to_string(n) + ".pdf";
    return name;
}

std::string PageFileNamer::Name(const std::string& folder, bool feederPage, int pageNumber, const std::string& extension) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    std::string part;
    if (!feederPage) {
        part = PageStamp(now);
    } else {
        // BatchStamp outlives a job, so page 1 must renew it or a new batch would reuse the old
        // names. Page 3 of a batch ends in "-3" plus the extension.
        if (pageNumber == 1 || BatchStamp.empty()) BatchStamp = PageStamp(now);
        part = BatchStamp + "-" + std::to_string(pageNumber);
    }
    return folder + "\\" + part + extension;
}

}  // namespace velto
