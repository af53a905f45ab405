// Scripted dialog services for tests: record every call and answer it
// without showing anything modal.
#include <deque>
#include <mutex>

#include "forms/form.h"
#include "modal_access.h"
#include "services.h"
#include "forms/testing/dialogs.h"

namespace plat::forms::test {

// Shared between the test object and the installed slot, so a caller that already fetched the
// service can finish its call after the test object is gone. The lock covers both queue and
// record.
struct ScriptedMessageBoxes::State : MessageBoxService {
    mutable std::mutex lock;
    std::deque<int> answers;
    std::vector<MessageBoxCall> calls;
    int Show(const MessageBoxCall& call) override {
        std::lock_guard guard(lock);
        calls.push_back(call);
        // Answers are used up in order. After Answer(IDNO) and Answer(IDYES), a third box gets
        // IDOK, whatever buttons it offers.
        if (answers.empty()) return IDOK;
        int answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

ScriptedMessageBoxes::ScriptedMessageBoxes() : state_(std::make_shared<State>()) {
    // The destructor puts the previous service back, so nested objects must be destroyed in the
    // reverse order of their creation.
    previous_ = SetMessageBoxService(state_);
}
ScriptedMessageBoxes::~ScriptedMessageBoxes() { SetMessageBoxService(previous_); }
void ScriptedMessageBoxes::Answer(int button) {
    std::lock_guard guard(state_->lock);
    state_->answers.push_back(button);
}
// Returns a copy, so later calls do not change what the test is looking at.
std::vector<MessageBoxCall> ScriptedMessageBoxes::Calls() const {
    std::lock_guard guard(state_->lock);
    return state_->calls;
}

struct ScriptedModals::State : ModalService {
    mutable std::mutex lock;
    std::vector<std::pair<std::string, std::function<int(Form&)>>> scripts;
    std::vector<std::string> calls;
    int Run(Form& form) override {
        // Copied under the lock but run outside it: a script may open another modal form, which
        // enters Run again and would deadlock on this mutex.
        std::function<int(Form&)> script;
        {
            std::lock_guard guard(lock);
            calls.push_back(form.ClassName());
            // The search goes on to the end, so the script added last for a class wins. Scripts
            // are not used up and serve each later run.
            for (auto& [name, s] : scripts)
                if (name == form.ClassName()) script = s;
        }
        ModalAccess::Begin(form);
        form.show();
        int result = script ? script(form) : mrCancel;
        // Close comes first so that the form's own close handling runs; a form still visible after
        // it is hidden anyway.
        if (form.isVisible()) form.Close();
        if (form.isVisible()) form.hide();
        // Called only to leave the modal state. The script's value is the answer, not the form's
        // modal result.
        ModalAccess::End(form);
        return result;
    }
};

ScriptedModals::ScriptedModals() : state_(std::make_shared<State>()) { previous_ = SetModalService(state_); }
ScriptedModals::~ScriptedModals() { SetModalService(previous_); }
void ScriptedModals::Script(const std::string& className, std::function<int(Form&)> script) {
    std::lock_guard guard(state_->lock);
    state_->scripts.emplace_back(className, std::move(script));
}
std::vector<std::string> ScriptedModals::Calls() const {
    std::lock_guard guard(state_->lock);
    return state_->calls;
}

struct ScriptedFileDialogs::State : FileDialogService {
    mutable std::mutex lock;
    std::deque<std::optional<std::string>> answers;
    std::vector<FileDialogCall> calls;
    std::optional<std::string> Run(const FileDialogCall& call) override {
        std::lock_guard guard(lock);
        calls.push_back(call);
        // An empty queue answers like a cancelled dialog, the same as a queued nullopt.
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

ScriptedFileDialogs::ScriptedFileDialogs() : state_(std::make_shared<State>()) {
    previous_ = SetFileDialogService(state_);
}
ScriptedFileDialogs::~ScriptedFileDialogs() { SetFileDialogService(previous_); }
void ScriptedFileDialogs::Answer(std::optional<std::string> path) {
    std::lock_guard guard(state_->lock);
    state_->answers.push_back(std::move(path));
}
std::vector<FileDialogCall> ScriptedFileDialogs::Calls() const {
    std::lock_guard guard(state_->lock);
    return state_->calls;
}

}  // namespace plat::forms::test
