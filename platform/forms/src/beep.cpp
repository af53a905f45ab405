/*
 * Counts each beep request in an atomic and sounds it only while a Qt application exists.
 */
#include "forms/beep.h"

#include <QApplication>

#include <atomic>

namespace plat::forms {

namespace {
std::atomic<int> beeps{0};
}

BOOL MessageBeep(UINT /*type*/) {
    ++beeps;
    if (QApplication::instance() != nullptr) QApplication::beep();
    return TRUE;
}

int BeepCount() { return beeps.load(); }

}  // namespace plat::forms
