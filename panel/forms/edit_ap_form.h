// The application list editor (unit Edtap): one row per entry of the
// settings file, with New and Modify through the preferences dialog and
// Delete and Update here. It owns the alignment of the destination views:
// its rows, its hidden lists, the scan dialog's image list and destination
// box and the file's entry indices change together through its methods.
#pragma once

#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <string>

#include "destinations/entry_summary.h"
#include "forms/form.h"

namespace velto {

class TLogoForm;
class TMainForm;

class TEditApForm : public plat::forms::Form {
public:
    TEditApForm();

    int EditEntryIndex = 0;
    // The summaries DescribeScanSettings produced last.
    std::string EntryTypeText, EntrySizeText, EntryResolutionText;

    QTreeWidget* ApListView;
    QPushButton* AddBtn;
    QPushButton* RenameBtn;
    QPushButton* DelBtn;
    QPushButton* UpdateBtn;
    QPushButton* OkBtn;
    QListWidget* PathList;
    QListWidget* NameList;
    QListWidget* FlagList;

    void FormCreate();
    void FormShow();
    void FillApListView();
    void DescribeScanSettings(int entry);
    void ApListViewClick();
    void ApListViewDblClick();
    void AddBtnClick();
    void RenameBtnClick();
    void DelBtnClick();
    void UpdateBtnClick();
    void OkBtnClick();
    void FormClose();

    // The views of one entry, kept in step (texts in the system code page).
    // A new entry at the end: hidden lists, picture, row and destination box.
    void AppendEntryViews(const std::string& name, const std::string& dName, const std::string& path);
    // Entry e's row caption, display name, destination item and (e >= 2) hidden lists.
    void SetEntryViews(int entry, const std::string& name, const std::string& dName, const std::string& path);
    // The row's summary columns from the last DescribeScanSettings.
    void SetRowSummaries(int entry);
    // ImageList1 keeps its first three pictures; the pictures of entries 3
    // and up come again from their program files.
    void RefreshPictures();

protected:
    void OnShow() override;
    void OnClose(plat::forms::CloseAction& action) override;

private:
    TLogoForm* Logo() const;
    TMainForm* Main() const;
    void SetRowPicture(int row);
    void RemoveEntryViews(int entry);
    bool created_ = false;
};

}  // namespace velto
