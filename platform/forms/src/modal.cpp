// The built-in modal runner: the form is shown application-modal and a local
// event loop runs until it is hidden (a modal result, Close) or the
// application terminates.
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include "app_state.h"
#include "modal_access.h"
#include "services.h"

namespace plat::forms {
namespace {

class QtModalRunner : public ModalService {
public:
    int Run(Form& form) override {
        ModalAccess::Begin(form);
        Qt::WindowModality before = form.windowModality();
        bool wasVisible = form.isVisible();
        if (wasVisible) form.hide();  // modality changes only take effect on a hidden window
        form.setWindowModality(Qt::ApplicationModal);
        form.show();
        QPointer<Form> alive(&form);
        while (alive && form.isVisible() && !Terminating())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!alive) return mrCancel;  // freed by its own close
        if (form.isVisible()) form.hide();
        form.setWindowModality(before);
        return ModalAccess::End(form);
    }
};

}  // namespace

std::shared_ptr<ModalService> QtModals() {
    static auto service = std::make_shared<QtModalRunner>();
    return service;
}

}  // namespace plat::forms
