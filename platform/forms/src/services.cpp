/*
 * Holds the dialog services of the process, one slot for each kind, all under one lock. A setter
 * returns what was in the slot before, and a getter falls back to the built-in Qt service when the
 * slot is null, so setting null brings the built-in one back.
 */
#include "services.h"

#include <QGuiApplication>

#include <mutex>

#include "win/root.h"

namespace plat::forms {
namespace {

struct Installed {
    std::mutex lock;
    std::shared_ptr<MessageBoxService> boxes;
    std::shared_ptr<ModalService> modals;
    std::shared_ptr<FileDialogService> files;
};

Installed& Services() {
    // Created on first use, so it is ready even for callers that run during static initialization.
    static Installed installed;
    return installed;
}

template <class T>
std::shared_ptr<T> Swap(std::shared_ptr<T>& slot, std::shared_ptr<T> next) {
    std::lock_guard lock(Services().lock);
    // Afterwards next holds the old service, or null if none was installed. Passing it to the
    // setter again restores that state.
    std::swap(slot, next);
    return next;
}

template <class T>
std::shared_ptr<T> Get(const std::shared_ptr<T>& slot, std::shared_ptr<T> (*fallback)()) {
    std::lock_guard lock(Services().lock);
    // The returned copy keeps the service alive during a call, even if another is installed
    // meanwhile.
    return slot ? slot : fallback();
}

}  // namespace

std::shared_ptr<MessageBoxService> SetMessageBoxService(std::shared_ptr<MessageBoxService> service) {
    return Swap(Services().boxes, std::move(service));
}
std::shared_ptr<ModalService> SetModalService(std::shared_ptr<ModalService> service) {
    return Swap(Services().modals, std::move(service));
}
std::shared_ptr<FileDialogService> SetFileDialogService(std::shared_ptr<FileDialogService> service) {
    return Swap(Services().files, std::move(service));
}

std::shared_ptr<MessageBoxService> CurrentMessageBoxService() { return Get(Services().boxes, &QtMessageBoxes); }
std::shared_ptr<ModalService> CurrentModalService() { return Get(Services().modals, &QtModals); }
std::shared_ptr<FileDialogService> CurrentFileDialogService() { return Get(Services().files, &QtFileDialogs); }

std::optional<std::string> ShowFileDialog(const FileDialogCall& call) { return CurrentFileDialogService()->Run(call); }

bool AutoAnswer() {
    // On the offscreen platform nobody can ever click a button.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return true;
    return RootSettingInt("forms.autoanswer", 0) != 0;
}

}  // namespace plat::forms
