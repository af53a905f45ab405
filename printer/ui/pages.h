// The document pages' logic (layout 500, paper 512, document options 506)
// and the custom paper dialog 503, each over the controls of its dialog by
// id: creation fills the controls from the settings record, Command and
// Scroll answer the user, KillActive writes the controls back and runs the
// page's checks (1 keeps the user on the page).
#pragma once

#include "page_common.h"

namespace ui {

class LayoutPage {
public:
    LayoutPage(Controls& c, SettingsRecord& r, PageEnv& env) : c_(c), r_(r), env_(env) {}
    void Create();
    void Command(int id, int code);
    int KillActive();

private:
    void DrawCollation();
    Controls& c_;
    SettingsRecord& r_;
    PageEnv& env_;
};

// Index of the duplex combo for a dmDuplex value and back.
int DuplexIndexOf(int dmDuplex);
int DuplexValueOf(int index);

class PaperPage {
public:
    PaperPage(Controls& c, SettingsRecord& r, PageEnv& env, UI_SHEET_CONTEXT& context, CustomPaperList& list)
        : c_(c), r_(r), env_(env), context_(context), list_(list) {}
    void Create();
    void Command(int id, int code);
    int KillActive();

private:
    void LoadCustomPapers();
    void AddCustomEntries();
    void ShowSize();
    Controls& c_;
    SettingsRecord& r_;
    PageEnv& env_;
    UI_SHEET_CONTEXT& context_;
    CustomPaperList& list_;
};

// " %d.%01d x %d.%01d mm" of a size in micrometres.
std::u16string SizeText(DWORD width, DWORD length);

class OptionsPage {
public:
    OptionsPage(Controls& c, SettingsRecord& r, PageEnv& env) : c_(c), r_(r), env_(env) {}
    void Create();
    void Command(int id, int code);
    void Scroll(int code, int thumb);
    int KillActive();

private:
    void ApplyEnablingRules();
    void ScaleEdited();
    Controls& c_;
    SettingsRecord& r_;
    PageEnv& env_;
};

class CustomPaperDialog {
public:
    CustomPaperDialog(Controls& c, PageEnv& env, UI_SHEET_CONTEXT& context, CustomPaperList& list)
        : c_(c), env_(env), context_(context), list_(list) {}
    void Create();
    // Answers true when the dialog is to end (close or Esc).
    bool Command(int id, int code);

private:
    void ShowEntry(int slot);
    void ShowUntitled();
    void Save();
    void Delete();
    void Close();
    Controls& c_;
    PageEnv& env_;
    UI_SHEET_CONTEXT& context_;
    CustomPaperList& list_;
};

}  // namespace ui
