/*
 * Reads and first writes the copy presets, each kept in a section of its own whose name is built
 * from mode and preset index. Reader and writer both get that name from CopyPresetSection, so they
 * cannot drift apart.
 */
#include "destinations/copy_presets.h"

namespace destinations {

std::string CopyPresetSection(int mode, int preset) {
    // The two numbers are joined without a separator, which stays unambiguous while both are
    // single digits.
    return "copy" + std::to_string(mode) + std::to_string(preset);
}

CopyPreset ReadCopyPreset(const SettingsFile& file, int mode, int preset) {
    const std::string section = CopyPresetSection(mode, preset);
    // A default-constructed preset supplies the fallbacks, so changing an initializer in the
    // struct changes what missing keys read as.
    const CopyPreset defaults;
    CopyPreset result;
    result.copyPage = file.ReadInteger(section, "CopyPage", defaults.copyPage);
    result.scale = file.ReadInteger(section, "Scale", defaults.scale);
    result.collate = file.ReadBool(section, "Collate", defaults.collate);
    result.imageType = file.ReadInteger(section, "ImageType", defaults.imageType);
    result.resolution = file.ReadInteger(section, "Resolution", defaults.resolution);
    result.scanSize = file.ReadInteger(section, "ScanSize", defaults.scanSize);
    result.brightness = file.ReadInteger(section, "Brightness", defaults.brightness);
    result.contrast = file.ReadInteger(section, "Contrast", defaults.contrast);
    result.fileFormat = file.ReadInteger(section, "File Format", defaults.fileFormat);
    return result;
}

void WriteDefaultCopyPresets(const SettingsFile& file) {
    for (const int mode : kCopyModes) file.WriteInteger("copy", std::to_string(mode), 0);
    for (int preset = 0; preset < kCopyPresetsPerMode; ++preset) {
        for (const int mode : kCopyModes) {
            const std::string section = CopyPresetSection(mode, preset);
            file.WriteInteger(section, "CopyPage", 1);
            file.WriteInteger(section, "Scale", 100);
            // Only the mode with 4 pages per sheet starts as line art, 0; modes 1 and 2 get 1.
            file.WriteInteger(section, "ImageType", mode == 4 ? 0 : 1);
            file.WriteBool(section, "Collate", false);
            // Differs from the fallback in CopyPreset: a first-start preset reads 0, while one
            // whose key is missing reads 2.
            file.WriteInteger(section, "Resolution", 0);
            file.WriteInteger(section, "ScanSize", 0);
            file.WriteInteger(section, "Brightness", 0);
            file.WriteInteger(section, "Contrast", 0);
        }
    }
}

}  // namespace destinations
