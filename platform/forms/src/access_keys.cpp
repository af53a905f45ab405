#include "access_keys.h"

#include <QLabel>

#include <algorithm>

namespace plat::forms {

void ServeAccessKey(QLabel* label, const std::vector<QWidget*>& controls) {
    // Qt reads "&" as the system does once a label has a buddy; the label
    // itself, which never takes the focus, stands in when nothing follows.
    QWidget* target = label;
    auto at = std::find(controls.begin(), controls.end(), label);
    if (at != controls.end()) {
        const size_t from = static_cast<size_t>(at - controls.begin());
        for (size_t step = 1; step < controls.size(); ++step) {
            QWidget* next = controls[(from + step) % controls.size()];
            if ((next->focusPolicy() & Qt::TabFocus) != 0) {
                target = next;
                break;
            }
        }
    }
    label->setBuddy(target);
}

}  // namespace plat::forms
