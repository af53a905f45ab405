// Dialogs built from the templates a module holds as resources (see
// win/resource.h): every control carries its numeric id, the dialog's code is
// a dialog procedure that receives WM_INITDIALOG, WM_COMMAND (control id and
// notification code), WM_NOTIFY and WM_HSCROLL, and reads and writes the
// controls through the by-id Controls interface. Owner-drawn controls show
// what the code drew into them (bitmaps by id with raster operations, fills,
// texts). A dialog's window handle is the dialog itself.
#pragma once

#include <QImage>
#include <QWidget>

#include <map>
#include <memory>

#include "forms/controls.h"
#include "forms/form.h"
#include "win/resource.h"
#include "win/window.h"
#include "win/export.h"

PLAT_API_BEGIN

#define WM_DESTROY 0x0002u
#define WM_NOTIFY 0x004Eu
#define WM_HELP 0x0053u
#define WM_CONTEXTMENU 0x007Bu
#define WM_INITDIALOG 0x0110u
#define WM_HSCROLL 0x0114u

using INT_PTR = std::intptr_t;
using DLGPROC = INT_PTR(WINAPI*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

inline constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

namespace plat::forms {

// Renders drawing steps into an image of the given size (white background);
// bitmaps are looked up in their modules.
QImage RenderDrawing(const std::vector<DrawOp>& ops, int width, int height);
// Bitmap `id` of the module, or a null image.
QImage LoadBitmapImage(HMODULE module, UINT id);

// The controls and the procedure of one dialog (a page or a modal dialog's client).
class DialogCore : public QWidget, public Controls {
public:
    // Builds the controls of template `templateId` of `module`; an unknown
    // template gives an empty dialog (Valid() false).
    DialogCore(HMODULE module, UINT templateId, DLGPROC proc, LPARAM initParam, QWidget* parent);
    ~DialogCore() override;

    static DialogCore* FromHandle(HWND dialog);
    HWND Handle() const { return reinterpret_cast<HWND>(const_cast<DialogCore*>(this)); }
    bool Valid() const { return template_ != nullptr; }
    const res::DialogTemplate* Template() const { return template_; }
    QString Caption() const;

    // Sends WM_INITDIALOG once.
    void Initialize();
    // Calls the procedure; the answer it returned.
    INT_PTR Send(UINT message, WPARAM wParam, LPARAM lParam);
    // DWL_MSGRESULT: what the procedure answered a notification with.
    LRESULT Result() const { return result_; }
    void SetResult(LRESULT result) { result_ = result; }

    // Input as a person gives it, with the notifications that follow.
    void Click(int id);                               // buttons, radios, check boxes
    void Type(int id, const std::u16string& text);    // edits and editable combos
    void Choose(int id, int index);                   // combo and list boxes
    void Scroll(int id, int code, int thumb = 0);     // scroll bars
    void Step(int id, int delta);                     // up-downs: +1 up, -1 down
    void Leave(int id);                               // an edit loses the focus

    QWidget* Control(int id) const;
    // What an owner-drawn control shows now.
    QImage Rendering(int id) const;

    // Controls.
    bool Has(int id) const override;
    void Enable(int id, bool on) override;
    bool Enabled(int id) const override;
    void Focus(int id) override;
    bool Checked(int id) const override;
    void SetChecked(int id, bool on) override;
    std::u16string Text(int id) const override;
    void SetText(int id, const std::u16string& text) override;
    void SetLimit(int id, int chars) override;
    void Undo(int id) override;
    void SetRange(int id, int low, int high) override;
    int Position(int id) const override;
    void SetPosition(int id, int pos) override;
    int Add(int id, const std::u16string& text, std::intptr_t data) override;
    void Remove(int id, int index) override;
    void Clear(int id) override;
    int Count(int id) const override;
    int Selected(int id) const override;
    void Select(int id, int index) override;
    std::intptr_t Data(int id, int index) const override;
    std::u16string ItemText(int id, int index) const override;
    void SetDrawing(int id, std::vector<DrawOp> ops) override;
    DrawRect Size(int id) const override;

private:
    struct Impl;
    void Notify(int id, int code);
    std::unique_ptr<Impl> impl_;
    const res::DialogTemplate* template_ = nullptr;
    DLGPROC proc_ = nullptr;
    LPARAM initParam_ = 0;
    LRESULT result_ = 0;
    bool initialized_ = false;
};

// Runs template `templateId` of `module` as a modal dialog owned by `owner`
// (a dialog handle or null); answers the value passed to EndDialog, or -1
// when the template is unknown. Goes through the modal-dialog service: a
// scripted service sees a Form of class "#32770" holding the dialog (see
// ModalDialogCore).
INT_PTR DialogBoxParamW(HMODULE module, UINT templateId, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
// The dialog core inside a modal dialog form shown by DialogBoxParamW.
DialogCore* ModalDialogCore(Form& form);

// The controls of a dialog handle (null for an unknown handle).
Controls* DialogControls(HWND dialog);
// DWL_MSGRESULT of a dialog: the answer to the notification being handled.
void SetDialogResult(HWND dialog, LRESULT result);

}  // namespace plat::forms

PLAT_API_END
