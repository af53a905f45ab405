// The settings pages' list file xyzwm.ini while its writer is killed with
// SIGKILL at random moments: the file, read afterwards, is byte for byte the
// list before or the list after the write, never a count of one list over
// the entries of another, and the overlay list another process wrote into
// the same file meanwhile is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "host/host_files.h"
#include "kill_writer.h"
#include "files/path_resolve.h"
#include "settings_record.h"
#include "temp_root.h"
#include "watermark_list.h"
#include "win/codepage.h"

namespace {

namespace fs = std::filesystem;
using ui::OverlayList;
using ui::WatermarkList;

// Version 0: one watermark of the user; version 1: five, with longer texts.
WatermarkList Watermarks(int version) {
    WatermarkList list;
    const int entries = version == 0 ? 1 : 5;
    for (int n = 1; n <= entries; ++n) {
        ui::WATERMARK_ITEM& item = list.items[n];
        item = ui::NoWatermark();
        const std::u16string name = (version == 0 ? u"Draft " : u"Confidential copy ") + std::u16string(1, u'0' + n);
        render::CopyWideString(item.Name, name.c_str(), 32);
        render::CopyWideString(item.Text, name.c_str(), 32);
        item.Link = n < entries ? n + 1 : -1;
    }
    list.items[0].Link = 1;
    list.count = entries + 1;
    return list;
}

// The overlay list another process writes: its n-th version.
OverlayList Overlays(int n) {
    OverlayList list;
    for (int i = 1; i <= n % 9 + 1; ++i) {
        const std::u16string name = u"Form " + std::u16string(1, u'A' + i) + u" of " +
                                    plat::AnsiToWide(std::to_string(n).c_str());
        render::CopyWideString(list.entries[i].Name, name.c_str(), 80);
        render::CopyWideString(list.entries[i].FullPath, (u"c:\\forms\\" + name + u".bmp").c_str(), MAX_PATH);
        list.entries[i].InUse = 1;
    }
    return list;
}

bool SameOverlays(const OverlayList& a, const OverlayList& b) {
    for (int i = 0; i < OverlayList::kCapacity; ++i) {
        if (a.entries[i].InUse != b.entries[i].InUse) return false;
        if (std::u16string(a.entries[i].Name) != b.entries[i].Name) return false;
        if (std::u16string(a.entries[i].FullPath) != b.entries[i].FullPath) return false;
    }
    return true;
}

TEST(KillDuringListWrite, TheListFileIsTheOldOrTheNewListWhole) {
    mfptest::TempRoot root;
    const std::u16string file = ui::WatermarkListFile();
    const fs::path host = plat::ResolveWindowsPath(plat::WideToAnsi(file)).value();
    auto versions = [&](std::string (&version)[2]) {
        for (int v : {1, 0}) {
            ASSERT_TRUE(ui::WriteWatermarkList(Watermarks(v), file));
            version[v] = plat::ReadWholeFile(host).value_or("");
        }
        ASSERT_NE(version[0], version[1]);
    };
    std::string version[2];
    versions(version);
    if (HasFatalFailure()) return;

    std::mt19937 rng(20261219);
    const int kills = mfptest::KillCount(200);
    int landedMidWrite = 0;
    for (int i = 0; i < kills; ++i) {
        const bool killed = mfptest::KillWhileWriting(
            [&](const std::function<void()>& ready) {
                for (int v = 1;; v ^= 1) {
                    if (!ui::WriteWatermarkList(Watermarks(v), file)) ::_exit(2);
                    ready();
                }
            },
            rng, 3000, [&] { ASSERT_TRUE(ui::WriteOverlayList(Overlays(i), file)) << "kill " << i; });
        ASSERT_TRUE(killed) << "the writer failed on its own, kill " << i;
        if (!mfptest::TempFilesOf(host).empty()) ++landedMidWrite;
        { plat::FileLock lock(host); ASSERT_TRUE(lock.Held()); }
        EXPECT_TRUE(mfptest::TempFilesOf(host).empty()) << "kill " << i;
        const std::string now = plat::ReadWholeFile(host).value_or("<unreadable>");
        OverlayList overlays;
        ui::ReadOverlayList(overlays, file);
        ASSERT_TRUE(SameOverlays(overlays, Overlays(i))) << "kill " << i << ": the other process's list is lost";
        versions(version);  // both versions with that overlay list
        if (HasFatalFailure()) return;
        ASSERT_TRUE(now == version[0] || now == version[1]) << "kill " << i << ": " << now.size() << " bytes";
    }
    std::cout << "[ kill ] xyzwm.ini: " << kills << " kills, " << landedMidWrite << " left a temporary file\n";
}

}  // namespace
