/*
 * Sets up a QTreeWidget as a flat, read-only table: rows are top-level items, columns come from
 * the list of widths, and a selection covers whole rows.
 */
#include "forms/report_list.h"

#include "forms/application.h"

namespace plat::forms {

QTreeWidget* NewReportList(QWidget* parent, const std::vector<int>& widths, bool multi) {
    auto* list = new QTreeWidget(parent);
    list->setColumnCount(static_cast<int>(widths.size()));
    // Rows have no children, so the space for expand arrows is dropped.
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (std::size_t i = 0; i < widths.size(); ++i) list->setColumnWidth(static_cast<int>(i), widths[i]);
    return list;
}

void SetReportHeaders(QTreeWidget* list, const std::vector<std::string>& texts) {
    QStringList labels;
    for (const std::string& t : texts) labels << Text(t);
    list->setHeaderLabels(labels);
}

int SelectedReportRow(QTreeWidget* list) {
    const QList<QTreeWidgetItem*> items = list->selectedItems();
    // With several rows selected this is the first one Qt lists, which need not be the topmost.
    return items.isEmpty() ? -1 : list->indexOfTopLevelItem(items.first());
}

}  // namespace plat::forms
