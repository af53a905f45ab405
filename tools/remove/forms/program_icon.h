// The program's icon: a printer with a red cross, drawn at the sizes asked for.
#pragma once

#include <QIcon>

namespace kestrune {

QIcon ProgramIcon();

}  // namespace kestrune
