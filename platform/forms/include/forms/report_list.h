// A list view in report style: rows with columns, whole-row selection, no
// editing, no tree decoration.
#pragma once

#include <QTreeWidget>

#include <string>
#include <vector>
#include "win/export.h"

PLAT_API_BEGIN

namespace plat::forms {

// A list with one column per width (pixels); multi: extended selection.
QTreeWidget* NewReportList(QWidget* parent, const std::vector<int>& widths, bool multi);
// Column titles from texts in the system code page.
void SetReportHeaders(QTreeWidget* list, const std::vector<std::string>& texts);
// The first selected row, -1 when none is.
int SelectedReportRow(QTreeWidget* list);

}  // namespace plat::forms

PLAT_API_END
