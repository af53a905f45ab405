// A scanner binding view for tests that drive the binding without a window:
// every progress, caption and error call does nothing.
#pragma once

#include "driver_binding/scanner_binding.h"

namespace paneltest {

struct QuietBindingView : velto::BindingView {
    void ShowInitProgress() override {}
    void CloseInitProgress() override {}
    void SetHourglass(bool) override {}
    void SetConnectionCaption(int) override {}
    void SetPhoneBookShown(bool) override {}
    void ShowError(BYTE, int, int) override {}
};

}  // namespace paneltest
