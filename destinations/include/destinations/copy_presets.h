// The nine copy presets [copy<N><k>] (N = pages per sheet 1, 2 or 4; k = 0..2)
// and the choice per copy mode kept in [copy].
#pragma once

#include <string>

#include "destinations/settings_file.h"

namespace destinations {

inline constexpr int kCopyModes[] = {1, 2, 4};
inline constexpr int kCopyPresetsPerMode = 3;

struct CopyPreset {
    int copyPage = 1;
    int scale = 100;
    bool collate = false;
    int imageType = 1;
    int resolution = 2;
    int scanSize = 0;
    int brightness = 0;
    int contrast = 0;
    int fileFormat = 3;
};

// "copy" followed by the mode and the preset index, e.g. "copy42".
std::string CopyPresetSection(int mode, int preset);

// The preset with the copy job's defaults for keys that are missing.
CopyPreset ReadCopyPreset(const SettingsFile& file, int mode, int preset);

// [copy] "1", "2", "4" = 0 and every preset with its first-start values:
// one copy, 100 %, no collation, grey (line art for 4 pages per sheet),
// resolution index 0, paper 0, brightness and contrast 0.
void WriteDefaultCopyPresets(const SettingsFile& file);

}  // namespace destinations
