// Internal: the installed dialog services, or the built-in ones.
#pragma once

#include <memory>

#include "forms/dialogs.h"

namespace plat::forms {

std::shared_ptr<MessageBoxService> CurrentMessageBoxService();
std::shared_ptr<ModalService> CurrentModalService();
std::shared_ptr<FileDialogService> CurrentFileDialogService();

// Built-in services on Qt.
std::shared_ptr<MessageBoxService> QtMessageBoxes();
std::shared_ptr<ModalService> QtModals();
std::shared_ptr<FileDialogService> QtFileDialogs();

// Root setting "forms.autoanswer": nobody is at the screen to answer.
bool AutoAnswer();

}  // namespace plat::forms
