// Internal: what the modal-dialog services need of a form.
#pragma once

#include "forms/form.h"

namespace plat::forms {

struct ModalAccess {
    static void Begin(Form& form) {
        form.inModal_ = true;
        form.modalResult_ = mrNone;
    }
    // The result ShowModal returns: a form closed without a result answers mrCancel.
    static int End(Form& form) {
        form.inModal_ = false;
        return form.modalResult_ == mrNone ? mrCancel : form.modalResult_;
    }
};

}  // namespace plat::forms
