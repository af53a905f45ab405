// What the settings pages share: the services a page calls (message boxes,
// the change report, the custom paper dialog), the conflict checks and the
// installed-option check, the clamped number edit, the pictures, and the
// custom paper list of the library's state block.
#pragma once

#include <string>

#include "controls_ids.h"
#include "forms/controls.h"
#include "settings_record.h"
#include "watermark_list.h"
#include "win/printui.h"

namespace ui {

using plat::forms::Controls;
using render::SettingsRecord;

// Control and picture ids the pages share.

inline constexpr UINT kPortraitPicture = 701;
inline constexpr UINT kLandscapePicture = 515;
inline constexpr UINT kLogoImage = 4102;
inline constexpr UINT kLogoMask = 4103;
inline constexpr UINT kDeviceImage = 4100;
inline constexpr UINT kDeviceMask = 4101;

// Message box flags the pages use.
inline constexpr UINT kIconWarning = 0x30;
inline constexpr UINT kYesNo = 0x04;
inline constexpr int kAnswerYes = 6;

class PageEnv {
public:
    virtual ~PageEnv() = default;
    // A message box; the button chosen.
    virtual int Message(const std::string& text, const std::string& caption, UINT flags) = 0;
    // PSM_CHANGED: the page reports a user change.
    virtual void Changed() = 0;
    // Runs the custom paper dialog (template 503) over the sheet context.
    virtual void RunCustomPaperDialog() = 0;
    // Runs the watermark dialog (template 505) over the current item; 1
    // when it ended with OK.
    virtual int RunWatermarkDialog() { return 0; }
    // The window that owns the file dialog.
    virtual HWND Window() const { return nullptr; }
    // This library's module (its bitmaps and strings) and the companion's.
    virtual HMODULE Self() const = 0;
    virtual HMODULE Companion() const = 0;
};

// The custom paper list of the state block: 10 slots linked in list order.
struct CustomPaperList {
    static constexpr int kCapacity = 10;
    int capacity = kCapacity;
    int first = -1;   // index of the first entry, -1 when empty
    int chosen = -1;  // position of the chosen paper in list order, -1 none
    CUSTOM_PAPER* entries = nullptr;  // kCapacity entries (the 800-byte block)

    // Slot indexes in list order.
    std::vector<int> Order() const;
    int FreeSlot() const;
};

// The conflict checks: 1 after showing the refusal, 0 when the settings pass.
int CheckBookletPaper(const SettingsRecord& r, PageEnv& env);
int CheckLongPaper(const SettingsRecord& r, PageEnv& env);
int CheckPosterDuplex(const SettingsRecord& r, PageEnv& env);
int CheckBookletNeedsDuplex(const SettingsRecord& r, PageEnv& env);
int CheckDuplexPapers(const SettingsRecord& r, PageEnv& env);
int CheckTrayMedia(const SettingsRecord& r, PageEnv& env);

inline constexpr SHORT kDuplexUnit = 1;
inline constexpr SHORT kAdditionalTray = 2;
// True when the record's options have that id installed.
bool OptionInstalled(const SettingsRecord& r, SHORT id);
// The "Function is not available." box for a missing option.
void ShowOptionMissing(SHORT id, PageEnv& env);

// Reads the control's number; outside low..high it becomes the nearer bound,
// written back. Answers the number.
int ClampedEdit(Controls& c, int id, int low, int high);

// The watermark lists and what the watermark page and dialog share, one set
// per process: the lists as read from the file, the preview entry that the
// page pictures of every document page show, and the current item that the
// watermark dialog edits with its add flag.
struct WatermarkState {
    WatermarkList list;
    OverlayList overlays;
    int preview = 0;
    WATERMARK_ITEM current = NoWatermark();
    bool adding = false;
};
WatermarkState& Watermarks();

// The page picture: bitmap 701 or 515 by orientation (1 portrait, 2
// landscape), remembered for every page, with the watermark text of `mark`
// (null: the preview entry) drawn into it, shrunk below 100 % and its
// top-left part stretched from 100 % up, centred in the control.
void DrawPagePicture(Controls& c, int id, int orientation, int scale, PageEnv& env,
                     const WATERMARK_ITEM* mark = nullptr);
// Draws the page pictures of these controls again, as a repaint would: with
// the preview entry as it is now. Forget drops the controls (they are gone).
void RepaintPagePictures(Controls& c, PageEnv& env);
void ForgetPagePictures(Controls& c);
UINT RememberedPagePicture();
// A masked picture: mask with SRCAND, then image with SRCINVERT.
void DrawMasked(Controls& c, int id, HMODULE module, UINT mask, UINT image);
void DrawLogo(Controls& c, PageEnv& env);

// A string of the module's table, empty when missing.
std::u16string ModuleString(HMODULE module, UINT id);
// A string of the companion library (LoadResourceString).
std::u16string CompanionString(HMODULE companion, UINT id);

}  // namespace ui
