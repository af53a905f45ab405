// Message boxes, modal forms and file dialogs go through replaceable
// services, so that a test never blocks on a modal window: it installs a
// scripted service that records each call and answers it.
//
// Without a person at the screen (Qt's offscreen platform, or root setting
// "forms.autoanswer" = 1) the built-in services never wait: message boxes are
// written to stderr and answered with their first button, file dialogs are
// cancelled. Modal forms still run (their own code or a timer ends them).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win/types.h"
#include "win/export.h"

PLAT_API_BEGIN

// Message box buttons, icons and modality.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_TOPMOST 0x00040000u

// Message box answers.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

extern "C" {
// Shows a message box through the installed service and returns the button
// chosen (0 when nothing could be shown). Texts in the system code page.
// Callable from any thread: the box itself runs on the UI thread and the
// calling thread waits for the answer.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags);
int WINAPI MessageBoxExA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags, WORD languageId);
}

namespace plat::forms {

class Form;

struct MessageBoxCall {
    HWND owner = nullptr;
    std::string text;     // system code page
    std::string caption;  // system code page
    UINT flags = 0;
};

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Returns the button chosen (IDOK...).
    virtual int Show(const MessageBoxCall& call) = 0;
};

class ModalService {
public:
    virtual ~ModalService() = default;
    // Shows form modally and returns its modal result.
    virtual int Run(Form& form) = 0;
};

struct FileDialogCall {
    enum class Kind { Open, Save, Folder };
    Kind kind = Kind::Open;
    HWND owner = nullptr;
    std::string title;       // system code page
    std::string folder;      // Windows path of the folder to start in
    std::string fileName;    // proposed file name
    std::string filter;      // "Text|*.txt|All|*.*" pairs of description and patterns
    std::string defaultExt;  // without the dot
    DWORD flags = 0;         // GetOpenFileNameW's OFN_ flags, as the caller gave them
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The Windows path chosen, or nothing when the user cancelled.
    virtual std::optional<std::string> Run(const FileDialogCall& call) = 0;
};

// Install a service for the whole process; null puts the built-in Qt one
// back. Each returns the service installed before.
std::shared_ptr<MessageBoxService> SetMessageBoxService(std::shared_ptr<MessageBoxService> service);
std::shared_ptr<ModalService> SetModalService(std::shared_ptr<ModalService> service);
std::shared_ptr<FileDialogService> SetFileDialogService(std::shared_ptr<FileDialogService> service);

// Runs a file dialog through the installed service.
std::optional<std::string> ShowFileDialog(const FileDialogCall& call);

}  // namespace plat::forms

PLAT_API_END
