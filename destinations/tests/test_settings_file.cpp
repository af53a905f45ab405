// The settings file accessor: its name beside the program, readers' defaults
// and the copy presets.
#include <gtest/gtest.h>

#include "destinations/copy_presets.h"
#include "destinations/settings_file.h"
#include "temp_root.h"

namespace {

using destinations::SettingsFile;

TEST(SettingsFileName, ReplacesTheExtension) {
    struct Case {
        const char* program;
        const char* settings;
    } const cases[] = {
        {"Z:\\opt\\velto\\bin\\VELTO", "Z:\\opt\\velto\\bin\\VELTO.INI"},
        {"c:\\Program Files\\Velto\\Velto.exe", "c:\\Program Files\\Velto\\Velto.INI"},
        {"c:\\v1.2\\VELTO", "c:\\v1.2\\VELTO.INI"},  // a dot in a folder name is no extension
    };
    // Only the extension is replaced, and the spelling of the name stays: "Velto.exe" gives
    // "Velto.INI", not "VELTO.INI".
    for (const Case& c : cases) EXPECT_EQ(destinations::SettingsFileNameFor(c.program), c.settings) << c.program;
}

TEST(SettingsFile, ReadersTakeTheirDefaults) {
    mfptest::TempRoot root;
    const SettingsFile file("c:\\VELTO.INI");
    EXPECT_FALSE(file.Exists());
    // A missing file behaves like a missing key and gives the fallback.
    EXPECT_EQ(file.ReadInteger("ApInfo", "ApNumber", 3), 3);
    ASSERT_TRUE(file.WriteString("x", "text", "12ab"));
    ASSERT_TRUE(file.WriteString("x", "negative", "-7"));
    ASSERT_TRUE(file.WriteString("x", "empty", ""));
    EXPECT_TRUE(file.Exists());
    EXPECT_EQ(file.ReadInteger("x", "text", 5), 5);  // no integer: the default
    EXPECT_EQ(file.ReadInteger("x", "negative", 5), -7);
    // Profile lookups ignore case, so this reaches the key "empty", whose empty text is no integer
    // and gives the fallback.
    EXPECT_EQ(file.ReadInteger("X", "EMPTY", 9), 9);
    EXPECT_TRUE(file.ReadBool("x", "missing", true));
    EXPECT_EQ(file.ReadString("x", "missing", "c:\\Velto"), "c:\\Velto");
    // 3000 characters fit neither the first buffer of 512 bytes nor the second of 2048, so
    // ReadString needs its third pass, with 8192.
    const std::string longValue(3000, 'a');
    ASSERT_TRUE(file.WriteString("x", "long", longValue));
    EXPECT_EQ(file.ReadString("x", "long", ""), longValue);
}

// A profile write can create the file but not the folder around it. WriteInteger passes on the
// result of WriteString, so the failure reaches the caller.
TEST(SettingsFile, WriteIntoMissingFolderFails) {
    mfptest::TempRoot root;
    EXPECT_FALSE(SettingsFile("c:\\missing\\VELTO.INI").WriteInteger("ApInfo", "ApNumber", 2));
}

TEST(CopyPresets, FirstStartValuesAndReadersDefaults) {
    mfptest::TempRoot root;
    const SettingsFile file("c:\\VELTO.INI");
    // Before anything is written, the copy job's defaults.
    const destinations::CopyPreset absent = destinations::ReadCopyPreset(file, 2, 1);
    EXPECT_EQ(absent.resolution, 2);
    EXPECT_EQ(absent.fileFormat, 3);

    destinations::WriteDefaultCopyPresets(file);
    for (const int mode : destinations::kCopyModes) {
        // The fallback of -1 can't be mistaken for the stored 0, so a key that was never written
        // would fail here.
        EXPECT_EQ(file.ReadInteger("copy", std::to_string(mode), -1), 0);
        for (int k = 0; k < destinations::kCopyPresetsPerMode; ++k) {
            // Resolution and file format tell stored values from supplied ones: the 0 must come
            // from the file, because the reader's own default is 2, while the 3 is that default,
            // as the key isn't written.
            const destinations::CopyPreset preset = destinations::ReadCopyPreset(file, mode, k);
            EXPECT_EQ(preset.copyPage, 1);
            EXPECT_EQ(preset.scale, 100);
            EXPECT_FALSE(preset.collate);
            EXPECT_EQ(preset.imageType, mode == 4 ? 0 : 1) << mode;
            EXPECT_EQ(preset.resolution, 0);  // although readers default to 2
            EXPECT_EQ(preset.fileFormat, 3);  // never written
        }
    }
}

}  // namespace
