// The library's entry: DllInitialize, UI_PropSheets with the state block and
// page records, the page callback with the commit protocol, and the dialog
// procedures that hand the sheet's messages to the page logic.
#include <cstdlib>
#include <map>
#include <memory>

#include "controls_ids.h"
#include "forms/dialog.h"
#include "forms/dialogs.h"
#include "forms/prop_sheet.h"
#include "pages.h"
#include "resource_library.h"
#include "watermark_page.h"
#include "win/module.h"
#include "win/printui.h"

namespace ui {
namespace {

// The library's state block: one per process.
struct LibraryState {
    // Null means not loaded. UI_PropSheets loads it on demand, and both release paths put null
    // back, so a later sheet loads it afresh.
    HMODULE companion = nullptr;
    HMODULE self = nullptr;
    // papers.entries is a calloc block owned by this state: it must go back through std::free and
    // be set to null, as a later UI_PropSheets call frees whatever it finds there.
    CustomPaperList papers;
    WatermarkState* watermarks = &Watermarks();
};

// Sheets share this one block: a second UI_PropSheets call replaces the paper list that the first
// one set up.
LibraryState gState;
HMODULE gModule = nullptr;
// addPage gets pointers into this array, and the next UI_PropSheets call clears and refills it.
PROPSHEETPAGEW gPages[4];

// Gives page logic its access to the dialog window, the sheet's context and the library modules.
// PageProc makes one per page, and the modal dialogs borrow the one of the page that opened them.
class SheetEnv : public PageEnv {
public:
    SheetEnv(HWND dialog, UI_SHEET_CONTEXT* context) : dialog_(dialog), context_(context) {}
    int Message(const std::string& text, const std::string& caption, UINT flags) override {
        return MessageBoxA(nullptr, text.c_str(), caption.c_str(), flags);
    }
    void Changed() override { plat::forms::PropSheetChanged(dialog_); }
    void RunCustomPaperDialog() override;
    int RunWatermarkDialog() override;
    HWND Window() const override { return dialog_; }
    HMODULE Self() const override { return gModule; }
    HMODULE Companion() const override { return gState.companion; }
    UI_SHEET_CONTEXT* Context() const { return context_; }

private:
    HWND dialog_;
    UI_SHEET_CONTEXT* context_;
};

// What a dialog procedure keeps per page.
struct PageLogic {
    // PageWindow deletes the logic through this base, so the destructor has to be virtual.
    virtual ~PageLogic() = default;
    virtual void Create() = 0;
    virtual void Command(int id, int code) = 0;
    // Scrolling is ignored unless a page overrides this, as OptionsLogic does for its scale bar.
    virtual void Scroll(int code, int thumb) { (void)code, (void)thumb; }
    // The result becomes the answer to PSN_KILLACTIVE: 0 lets the user leave the page, nonzero
    // keeps it on top.
    virtual int KillActive() = 0;
};

// Wraps a page class that has no common base, so PageProc can drive it through PageLogic. The
// constructor arguments go straight on to the page, which lives inside the wrapper.
template <class Page>
struct Logic : PageLogic {
    template <class... Args>
    explicit Logic(Args&&... args) : page(std::forward<Args>(args)...) {}
    void Create() override { page.Create(); }
    void Command(int id, int code) override { page.Command(id, code); }
    int KillActive() override { return page.KillActive(); }
    Page page;
};

struct OptionsLogic : Logic<OptionsPage> {
    using Logic::Logic;
    void Scroll(int code, int thumb) override { page.Scroll(code, thumb); }
};

// The Device page edits nothing: leaving it is always allowed.
struct DeviceLogic : PageLogic {
    // Both references are kept, so the controls and the environment must outlive this object.
    DeviceLogic(Controls& c, PageEnv& env) : c_(c), env_(env) {}
    void Create() override {
        DrawMasked(c_, kDevicePicture, env_.Self(), kDeviceMask, kDeviceImage);
        DrawLogo(c_, env_);
    }
    void Command(int, int) override {}
    int KillActive() override { return 0; }
    Controls& c_;
    PageEnv& env_;
};

// The order of the members matters: they are destroyed in reverse, so the logic goes before the
// environment it may still refer to. Both are on the heap, so moving this record into the map
// leaves those references valid.
struct PageWindow {
    std::unique_ptr<SheetEnv> env;
    std::unique_ptr<PageLogic> logic;
};
// Holds an entry from WM_INITDIALOG until WM_DESTROY. PageProc uses it to get from a window handle
// back to its page.
std::map<HWND, PageWindow>& Windows() {
    static std::map<HWND, PageWindow> windows;
    return windows;
}

// The cast is unchecked: context->settings must point to a SettingsRecord for as long as the sheet
// is open.
SettingsRecord& Record(UI_SHEET_CONTEXT* context) { return *static_cast<SettingsRecord*>(context->settings); }

// Serves the templates that BuildPage sets up. WM_INITDIALOG builds the logic that fits the
// template, and later messages look it up by window and pass it on.
INT_PTR WINAPI PageProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* record = reinterpret_cast<PROPSHEETPAGEW*>(lParam);
        auto* context = reinterpret_cast<UI_SHEET_CONTEXT*>(record->lParam);
        // MAKEINTRESOURCEW stored the number in the pointer itself, so casting back gives the id,
        // such as 512, and nothing is dereferenced.
        const auto templateId = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(record->pszTemplate));
        Controls& c = *plat::forms::DialogControls(dialog);
        PageWindow w;
        w.env = std::make_unique<SheetEnv>(dialog, context);
        // Template 511, the device page, takes the default branch. A new template without a case
        // of its own would get DeviceLogic too.
        switch (templateId) {
            case 500: w.logic = std::make_unique<Logic<LayoutPage>>(c, Record(context), *w.env); break;
            case 512:
                w.logic = std::make_unique<Logic<PaperPage>>(c, Record(context), *w.env, *context, gState.papers);
                break;
            case 506: w.logic = std::make_unique<OptionsLogic>(c, Record(context), *w.env); break;
            case 513:
                w.logic = std::make_unique<Logic<WatermarkPage>>(c, Record(context), *w.env, *gState.watermarks,
                                                                 WatermarkListFile());
                break;
            default: w.logic = std::make_unique<DeviceLogic>(c, *w.env); break;
        }
        // The raw pointer is taken before the move empties w. The page is registered before Create
        // runs, so a message that arrives during Create already finds it.
        PageLogic* logic = w.logic.get();
        Windows()[dialog] = std::move(w);
        logic->Create();
        return TRUE;
    }
    auto it = Windows().find(dialog);
    // Messages that come before WM_INITDIALOG or after WM_DESTROY have no entry and are left to
    // default handling.
    if (it == Windows().end()) return FALSE;
    PageWindow& w = it->second;
    UI_SHEET_CONTEXT* context = w.env->Context();
    switch (message) {
        case WM_COMMAND: w.logic->Command(LOWORD(static_cast<DWORD>(wParam)), HIWORD(static_cast<DWORD>(wParam))); return TRUE;
        case WM_HSCROLL:
            // The thumb position is signed: a high word of 0xFFFB must arrive as -5, not 65531.
            w.logic->Scroll(LOWORD(static_cast<DWORD>(wParam)), static_cast<SHORT>(HIWORD(static_cast<DWORD>(wParam))));
            return TRUE;
        case WM_HELP:
        case WM_CONTEXTMENU: return TRUE;
        case WM_DESTROY:
            ForgetPagePictures(*plat::forms::DialogControls(dialog));
            // Destroys the logic and the environment, so w and context must not be used after this
            // line.
            Windows().erase(it);
            return TRUE;
        case WM_NOTIFY: {
            const auto* notify = reinterpret_cast<const PSHNOTIFY*>(lParam);
            switch (notify->hdr.code) {
                case PSN_SETACTIVE:
                    // The page pictures show the preview entry as it is now,
                    // as their repaint does.
                    RepaintPagePictures(*plat::forms::DialogControls(dialog), *w.env);
                    return TRUE;
                case PSN_HELP: return TRUE;
                // After a cancel, kApplyNone makes the last page's release skip the commit.
                case PSN_RESET: context->applyState = kApplyNone; return TRUE;
                case PSN_APPLY:
                    // A nonzero lParam means OK: the choice is only noted here, and PageCallback
                    // commits once the last page is released. Zero means Apply, which commits at
                    // once while the sheet stays open.
                    if (notify->lParam != 0) {
                        context->applyState = kApplyOk;
                    } else {
                        context->applyState = kApplyApplied;
                        // Every page hears the press; the page on top commits it, once.
                        if (plat::forms::PropSheetCurrentPage(dialog) == dialog && context->commit != nullptr)
                            context->commit(context);
                    }
                    return TRUE;
                // TRUE only says that the message was handled. The sheet reads the page's answer
                // from the dialog result.
                case PSN_KILLACTIVE: plat::forms::SetDialogResult(dialog, w.logic->KillActive()); return TRUE;
                default: return FALSE;
            }
        }
        default: return FALSE;
    }
}

struct CustomDialogWindow {
    std::unique_ptr<CustomPaperDialog> dialog;
};
// The map owns its raw pointers: CustomPaperProc creates them at WM_INITDIALOG and deletes them at
// WM_DESTROY.
std::map<HWND, CustomPaperDialog*>& CustomDialogs() {
    static std::map<HWND, CustomPaperDialog*> dialogs;
    return dialogs;
}

INT_PTR WINAPI CustomPaperProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* env = reinterpret_cast<SheetEnv*>(lParam);
        // Works on the same gState.papers as the paper page, so both see one list.
        auto* logic = new CustomPaperDialog(*plat::forms::DialogControls(dialog), *env, *env->Context(), gState.papers);
        CustomDialogs()[dialog] = logic;
        logic->Create();
        return TRUE;
    }
    auto it = CustomDialogs().find(dialog);
    if (it == CustomDialogs().end()) return FALSE;
    if (message == WM_COMMAND) {
        // A true answer from Command closes the dialog. The iterator is not touched after
        // EndDialog, since WM_DESTROY erases its entry.
        if (it->second->Command(LOWORD(static_cast<DWORD>(wParam)), HIWORD(static_cast<DWORD>(wParam))))
            plat::forms::EndDialog(dialog, 1);
        return TRUE;
    }
    if (message == WM_DESTROY) {
        delete it->second;
        CustomDialogs().erase(it);
        return TRUE;
    }
    return FALSE;
}

std::map<HWND, WatermarkDialog*>& WatermarkDialogs() {
    static std::map<HWND, WatermarkDialog*> dialogs;
    return dialogs;
}

INT_PTR WINAPI WatermarkProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* env = reinterpret_cast<SheetEnv*>(lParam);
        // Orientation and scale come from the sheet's settings as they stand when the dialog
        // opens.
        const SettingsRecord& r = Record(env->Context());
        auto* logic = new WatermarkDialog(*plat::forms::DialogControls(dialog), *env, *gState.watermarks,
                                          r.dm.dmOrientation, r.dm.dmScale);
        WatermarkDialogs()[dialog] = logic;
        logic->Create();
        return TRUE;
    }
    auto it = WatermarkDialogs().find(dialog);
    if (it == WatermarkDialogs().end()) return FALSE;
    if (message == WM_COMMAND) {
        const auto answer =
            it->second->Command(LOWORD(static_cast<DWORD>(wParam)), HIWORD(static_cast<DWORD>(wParam)));
        // kStay keeps the dialog open, kEndOk ends it with 1 and other answers with 0.
        // RunWatermarkDialog hands that number to its caller.
        if (answer != WatermarkDialog::kStay)
            plat::forms::EndDialog(dialog, answer == WatermarkDialog::kEndOk ? 1 : 0);
        return TRUE;
    }
    if (message == WM_DESTROY) {
        ForgetPagePictures(*plat::forms::DialogControls(dialog));
        delete it->second;
        WatermarkDialogs().erase(it);
        return TRUE;
    }
    return FALSE;
}

// Blocks until the dialog ends. It passes this as the parameter, so the page's environment has to
// live until then.
int SheetEnv::RunWatermarkDialog() {
    return static_cast<int>(
        plat::forms::DialogBoxParamW(gModule, 505, dialog_, WatermarkProc, reinterpret_cast<LPARAM>(this)));
}

void SheetEnv::RunCustomPaperDialog() {
    plat::forms::DialogBoxParamW(gModule, 503, dialog_, CustomPaperProc, reinterpret_cast<LPARAM>(this));
}

// Cleanup for a sheet that did not come up. The pointers are set to null, so a second call does
// nothing.
void FreeSheetResources() {
    std::free(gState.papers.entries);
    gState.papers.entries = nullptr;
    if (gState.companion != nullptr) FreeLibrary(gState.companion);
    gState.companion = nullptr;
}

// Counts pages in and out, so that the last one to go ends the sheet. TRUE on PSPCB_CREATE lets
// the page be created.
UINT WINAPI PageCallback(HWND, UINT message, PROPSHEETPAGEW* page) {
    auto* context = reinterpret_cast<UI_SHEET_CONTEXT*>(page->lParam);
    if (message == PSPCB_CREATE) {
        ++context->pageCount;
        return TRUE;
    }
    if (message == PSPCB_RELEASE) {
        // With four pages the count runs 3, 2, 1, 0, and only the fourth release gets in here. The
        // paper list is already gone when commit runs, while the companion library stays loaded
        // until after it.
        if (--context->pageCount == 0) {
            std::free(gState.papers.entries);
            gState.papers.entries = nullptr;
            if (context->applyState != kApplyNone && context->commit != nullptr) context->commit(context);
            if (gState.companion != nullptr) FreeLibrary(gState.companion);
            gState.companion = nullptr;
        }
        return TRUE;
    }
    return FALSE;
}

// PSP_USECALLBACK is needed for PageCallback to be called at all. PageProc and PageCallback both
// read the context from lParam.
void BuildPage(PROPSHEETPAGEW& page, UINT templateId, UI_SHEET_CONTEXT* context) {
    page = PROPSHEETPAGEW{};
    page.dwSize = sizeof(PROPSHEETPAGEW);
    page.dwFlags = PSP_USECALLBACK;
    page.hInstance = gModule;
    page.pszTemplate = MAKEINTRESOURCEW(templateId);
    page.pfnDlgProc = PageProc;
    page.lParam = reinterpret_cast<LPARAM>(context);
    page.pfnCallback = PageCallback;
}

}  // namespace
}  // namespace ui

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) ui::gModule = module;
    return TRUE;
}
PLATFORM_DLL_ENTRY(DllInitialize)

extern "C" __attribute__((visibility("default"))) LONG WINAPI UI_PropSheets(UI_SHEET_CONTEXT* context) {
    using namespace ui;
    // pageCount and applyState are not set in this function, so they count on from the values the
    // caller put in the context.
    if (context == nullptr || context->addPage == nullptr) return 0;
    context->libraryState = &gState;
    gState.self = gModule;
    // Allocated before the old list is freed, so a failure here leaves the previous list as it
    // was.
    auto* block = static_cast<CUSTOM_PAPER*>(std::calloc(CustomPaperList::kCapacity, sizeof(CUSTOM_PAPER)));
    if (block == nullptr) return 0;
    std::free(gState.papers.entries);
    gState.papers = CustomPaperList{};
    gState.papers.entries = block;
    for (int i = 0; i < CustomPaperList::kCapacity; ++i) block[i].link = -2;
    if (gState.companion == nullptr) gState.companion = render::LoadResourceLibrary();
    // A missing companion library returns -1, to tell it apart from the 0 of the other failures.
    if (gState.companion == nullptr) {
        FreeSheetResources();
        return -1;
    }
    for (PROPSHEETPAGEW& page : gPages) page = PROPSHEETPAGEW{};
    gState.watermarks->preview = 0;
    LONG result = 1;
    if ((context->flags & kSheetDeviceOnly) != 0) {
        BuildPage(gPages[0], 511, context);
        if (!context->addPage(context->addPageHandle, 1, &gPages[0], 0)) result = 0;
    } else {
        // Pages are added in this order. gPages has four places, so a longer list needs a larger
        // array.
        const UINT templates[] = {500, 512, 506, 513};
        for (size_t i = 0; i < std::size(templates); ++i) {
            BuildPage(gPages[i], templates[i], context);
            // A refusal stops the loop. If pages are already counted by then, the cleanup is left
            // to their release in PageCallback.
            if (!context->addPage(context->addPageHandle, 1, &gPages[i], 0)) {
                result = 0;
                break;
            }
        }
    }
    // With no page added no release will come: nothing may stay behind.
    if (result == 0 && context->pageCount == 0) FreeSheetResources();
    return result;
}
