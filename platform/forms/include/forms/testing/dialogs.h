// Test knobs of forms/dialogs.h: used only by tests, fuzz targets, benchmarks and
// the demonstration tools, never by the system's own code.
#pragma once

#include <QMessageBox>

#include <memory>

#include "forms/dialogs.h"
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::forms::test {

// Scripted services for tests. Each installs itself for its life and puts the
// previous service back when destroyed. Calls may come from any thread.

class ScriptedMessageBoxes {
public:
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes();
    // Answers for the next boxes, in order; when none is queued a box is
    // answered with IDOK.
    void Answer(int button);
    std::vector<MessageBoxCall> Calls() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::shared_ptr<MessageBoxService> previous_;
};

class ScriptedModals {
public:
    ScriptedModals();
    ~ScriptedModals();
    // A modal form of this class is shown (modelessly, so its OnShow runs),
    // handed to script, then closed; ShowModal returns script's result. A
    // class without a script answers mrCancel.
    void Script(const std::string& className, std::function<int(Form&)> script);
    // Class names of the forms shown modally, in order.
    std::vector<std::string> Calls() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::shared_ptr<ModalService> previous_;
};

class ScriptedFileDialogs {
public:
    ScriptedFileDialogs();
    ~ScriptedFileDialogs();
    // Answers for the next dialogs, in order (nothing = cancelled); when none
    // is queued a dialog is cancelled.
    void Answer(std::optional<std::string> path);
    std::vector<FileDialogCall> Calls() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::shared_ptr<FileDialogService> previous_;
};

// The box the built-in message box service shows for a call, built but not
// shown: its icon, texts, standard buttons (the first the default) and owner.
std::unique_ptr<QMessageBox> BuiltInMessageBox(const MessageBoxCall& call);

}  // namespace plat::forms::test

PLAT_API_END
