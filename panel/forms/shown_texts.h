// Every text id that a window or a message of the panel program shows:
// gathered from the text tables of the forms and the jobs and from the
// status code table of the error message box. rc.ini must hold a text for
// each of them.
#pragma once

#include <vector>

namespace velto {

std::vector<int> ShownTextIds();

}  // namespace velto
