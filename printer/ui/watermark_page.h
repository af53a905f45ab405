// The watermark and overlay page 513 and the watermark dialog 505, over the
// controls of their templates by id. The page reads both lists from the
// file at creation and writes them, with the chosen entry, when the user
// leaves it; the dialog edits the current item of the shared state.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "page_common.h"

namespace ui {

// The list entry the record's watermark names: the first from 1 on whose
// name, text, face, density, size, style and angle equal the record's; 0
// when the record's name is empty or none matches.
int FindWatermark(const WatermarkList& list, const render::WATERMARK_RECORD& mark);

class WatermarkPage {
public:
    WatermarkPage(Controls& c, SettingsRecord& r, PageEnv& env, WatermarkState& w, std::u16string file)
        : c_(c), r_(r), env_(env), w_(w), file_(std::move(file)) {}
    void Create();
    void Command(int id, int code);
    // Never refuses: 0.
    int KillActive();

private:
    int SelectedEntry() const;
    void SetEditing(bool on);
    void DrawPicture();
    void RunDialog(bool add);
    void Remove();
    void SelectOverlay();
    void DeleteOverlay();
    Controls& c_;
    SettingsRecord& r_;
    PageEnv& env_;
    WatermarkState& w_;
    std::u16string file_;
};

// The TrueType families the screen offers (EnumFontFamiliesW), in the order
// reported, with their character sets; families whose name holds a "|" are
// left out, since the list file could not keep them.
std::vector<std::pair<std::u16string, BYTE>> WatermarkFaces();

class WatermarkDialog {
public:
    enum Answer { kStay = 0, kEndOk = 1, kEndCancel = 2 };
    WatermarkDialog(Controls& c, PageEnv& env, WatermarkState& w, int orientation, int scale)
        : c_(c), env_(env), w_(w), orientation_(orientation), scale_(scale) {}
    void Create();
    Answer Command(int id, int code);

private:
    void DrawPreview();
    Controls& c_;
    PageEnv& env_;
    WatermarkState& w_;
    int orientation_;
    int scale_;
};

}  // namespace ui
