// Internal: access keys of static texts. As on the system, a static text's
// "&" marks the character after it as the access key: the text shows without
// the mark, with that character underlined ("&&" shows one "&", a lone "&"
// at the end shows nothing), and the key moves the focus to the control that
// follows the static in the tab order.
#pragma once

#include <vector>

class QLabel;
class QWidget;

namespace plat::forms {

// Lets `label` show and serve its access key. `controls` are the dialog's
// controls in tab order (the order of the template), `label` among them: the
// key goes to the first one after it that takes the keyboard focus, coming
// round from the start; with none the label only shows its text so. The
// label's text() stays as given, marks and all.
void ServeAccessKey(QLabel* label, const std::vector<QWidget*>& controls);

}  // namespace plat::forms
