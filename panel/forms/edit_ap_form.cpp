/*
 * Shows the entries of the settings file as rows of a list and keeps several views of them in
 * step. Row, picture in ImageList1 and item in FuncCombox share the entry's number, while the
 * hidden lists start at entry 2, so entry 5 is their item 3. OnShow sets the texts once and
 * refreshes the rows on each show; a selection then decides which buttons work. New and Modify
 * hand over to the preferences dialog, while Delete and Update change the settings file first and
 * the views afterwards. Closing puts the scan dialog back on the current job's destination.
 */
#include "edit_ap_form.h"

#include <vector>

#include "common_unit.h"
#include "destinations/ap_list.h"
#include "destinations/ap_list_edit.h"
#include "edit_ap_form_texts.h"
#include "file_index_icon.h"
#include "forms/application.h"
#include "forms/dialogs.h"
#include "forms/report_list.h"
#include "logo_form.h"
#include "main_form.h"

namespace velto {

namespace {

using plat::forms::AnsiText;
using plat::forms::Text;

// Compared with the item count of FuncCombox before a new entry: with 14 items the dialog still
// opens, with 15 it does not.
constexpr int kMaxEntries = 15;

// The first icon of the program file at the given size; a file in which no icon is found gives an
// empty pixmap.
QPixmap ProgramPicture(const std::string& path, QSize size) {
    TFileIndexIcon icon;
    icon.SetFileName(path);
    icon.SetIconIndex(0);
    return icon.Picture(size);
}

// The image list without picture `index` (a list has no removal of its own).
void RemovePicture(plat::forms::ImageList& list, int index) {
    // With five pictures and index 3, pictures 0, 1, 2 and 4 are kept and the old 4 becomes 3, the
    // same shift the rows and destination items make.
    std::vector<QPixmap> kept;
    for (int i = 0; i < list.Count(); ++i)
        if (i != index) kept.push_back(list.Pixmap(i));
    list.Clear();
    for (const QPixmap& picture : kept) list.Add(picture);
}

// Cuts the list to its first `count` pictures; a shorter list keeps what it has.
void KeepPictures(plat::forms::ImageList& list, int count) {
    std::vector<QPixmap> kept;
    for (int i = 0; i < list.Count() && i < count; ++i) kept.push_back(list.Pixmap(i));
    list.Clear();
    for (const QPixmap& picture : kept) list.Add(picture);
}

}  // namespace

TEditApForm::TEditApForm() : Form("TEditApForm", plat::forms::ApplicationTitle()) {
    ApListView = plat::forms::NewReportList(this, {130, 90, 110, 80, 80}, false);
    ApListView->setGeometry(10, 10, 500, 220);
    ApListView->setFocusPolicy(Qt::NoFocus);
    // These two rows stand for entries 0 and 1. FillApListView writes over their captions and uses
    // both rows without a null check, so they must exist before the first show and must not be
    // deleted.
    for (const char* caption : {"Scan To File", "Outlook Express"}) {
        auto* row = new QTreeWidgetItem(ApListView);
        row->setText(0, QString::fromLatin1(caption));
    }
    AddBtn = new QPushButton(this);
    RenameBtn = new QPushButton(this);
    DelBtn = new QPushButton(this);
    UpdateBtn = new QPushButton(this);
    OkBtn = new QPushButton(this);
    int left = 10;
    for (QPushButton* button : {AddBtn, RenameBtn, DelBtn, UpdateBtn}) {
        button->setGeometry(left, 240, 75, 25);
        left += 85;
    }
    OkBtn->setGeometry(435, 240, 75, 25);
    RenameBtn->setEnabled(false);
    DelBtn->setEnabled(false);
    PathList = new QListWidget(this);
    NameList = new QListWidget(this);
    FlagList = new QListWidget(this);
    // The three lists are never shown to the user; they hold path, display name and flag of the
    // entries from 2 on, item for item.
    for (QListWidget* list : {PathList, NameList, FlagList}) list->hide();

    connect(ApListView, &QTreeWidget::itemSelectionChanged, this, [this] { ApListViewClick(); });
    connect(ApListView, &QTreeWidget::itemDoubleClicked, this, [this] { ApListViewDblClick(); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(RenameBtn, &QPushButton::clicked, this, [this] { RenameBtnClick(); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DelBtnClick(); });
    connect(UpdateBtn, &QPushButton::clicked, this, [this] { UpdateBtnClick(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
}

TLogoForm* TEditApForm::Logo() const { return LogoForm(); }
// Looked up anew on each call, so the result is null whenever the panel does not exist; callers
// test for it.
TMainForm* TEditApForm::Main() const { return LogoForm() ? LogoForm()->MainForm() : nullptr; }

void TEditApForm::FormCreate() {
    TLogoForm* logo = Logo();
    if (!logo) return;
    auto text = [logo](int id) { return Text(logo->LoadRcString(id)); };
    const EditApFormTexts& t = kEditApFormTexts;
    setWindowTitle(text(t.caption));
    std::vector<std::string> heads;
    for (const int id : t.columns) heads.push_back(logo->LoadRcString(id));
    plat::forms::SetReportHeaders(ApListView, heads);
    AddBtn->setText(text(t.addBtn));
    RenameBtn->setText(text(t.renameBtn));
    DelBtn->setText(text(t.delBtn));
    UpdateBtn->setText(text(t.updateBtn));
    OkBtn->setText(text(t.okBtn));
}

void TEditApForm::OnShow() {
    if (!created_) {
        created_ = true;
        FormCreate();
    }
    FormShow();
}

void TEditApForm::FormShow() {
    ApplyFormHelpers(*this);
    // With the sizes set in the constructor this gives 220 + 75 + 40 = 335 high and 435 + 75 + 20
    // = 530 wide. Nothing used here is changed by the method, so showing the form again gives the
    // same layout.
    const int height = ApListView->height() + AddBtn->width() + 40;
    const int width = OkBtn->x() + OkBtn->width() + 20;
    resize(width, height);
    ApListView->resize(width - 20, ApListView->height());
    const int buttonsTop = ApListView->y() + ApListView->height() + 10;
    for (QPushButton* button : {AddBtn, RenameBtn, DelBtn, UpdateBtn, OkBtn}) button->move(button->x(), buttonsTop);
    if (TLogoForm* logo = Logo()) logo->CopyMode = 0;
    FillApListView();
    RenameBtn->setEnabled(false);
}

void TEditApForm::DescribeScanSettings(int entry) {
    TLogoForm* logo = Logo();
    if (!logo) return;
    // The summary starts from the last texts, so a field the call below does not write would keep
    // the text of the entry described before.
    destinations::ScanSummary summary{EntryTypeText, EntrySizeText, EntryResolutionText};
    destinations::DescribeScanSettings(
        logo->Settings(), entry,
        {logo->LoadRcString(kEditApFormTexts.imageTypes[0]), logo->LoadRcString(kEditApFormTexts.imageTypes[1]),
         logo->LoadRcString(kEditApFormTexts.imageTypes[2])},
        summary);
    EntryTypeText = summary.imageType;
    EntrySizeText = summary.scanSize;
    EntryResolutionText = summary.resolution;
}

// Call this straight after DescribeScanSettings for the same entry: the three texts are shared
// members and belong to whichever entry was described last.
void TEditApForm::SetRowSummaries(int entry) {
    QTreeWidgetItem* row = ApListView->topLevelItem(entry);
    if (!row) return;
    row->setText(2, Text(EntryTypeText));
    row->setText(3, Text(EntrySizeText));
    row->setText(4, Text(EntryResolutionText));
}

// Picture number and row number are the same, so the picture must be in ImageList1 before this is
// called for its row.
void TEditApForm::SetRowPicture(int row) {
    TMainForm* main = Main();
    QTreeWidgetItem* item = ApListView->topLevelItem(row);
    if (main && item) item->setIcon(0, main->ImageList1.Icon(row));
}

// Entries 0 and 1 are refreshed in place on every call. The later ones are appended only while the
// list has just its two fixed rows, so a second call does not double them.
void TEditApForm::FillApListView() {
    TLogoForm* logo = Logo();
    TMainForm* main = Main();
    if (!logo || !main) return;
    const destinations::SettingsFile settings = logo->Settings();
    const int count = settings.ReadInteger("ApInfo", "ApNumber", 4);
    for (int i = 0; i < 2; ++i) {
        const std::string section = std::to_string(i);
        QTreeWidgetItem* row = ApListView->topLevelItem(i);
        row->setText(0, Text(settings.ReadString(section, "Name", "")));
        row->setText(1, Text(destinations::FNameNamePart(settings.ReadString(section, "FName", ""))));
        DescribeScanSettings(i);
        SetRowSummaries(i);
        SetRowPicture(i);
    }
    if (count <= 2 || ApListView->topLevelItemCount() != 2) return;
    PathList->clear();
    NameList->clear();
    FlagList->clear();
    // The one flag covers both pictures and destination items, so the two grow together or not at
    // all. When the scan dialog already has a picture for each entry, only the rows and hidden
    // lists are filled.
    const bool picturesMissing = main->ImageList1.Count() != count;
    for (int j = 2; j < count; ++j) {
        const std::string section = std::to_string(j);
        const std::string path = settings.ReadString(section, "Path", "");
        const std::string fName = settings.ReadString(section, "FName", "");
        PathList->addItem(Text(path));
        NameList->addItem(Text(destinations::FNameNamePart(fName)));
        // A missing key gives -1, the same flag AppendEntryViews stores for a new entry.
        FlagList->addItem(QString::number(settings.ReadInteger(section, "Office", -1)));
        if (picturesMissing) {
            main->ImageList1.Add(ProgramPicture(path, main->ImageList1.Size()));
            main->FuncCombox->addItem(Text(fName));
        }
        auto* row = new QTreeWidgetItem(ApListView);
        row->setText(0, Text(settings.ReadString(section, "Name", "")));
        row->setText(1, Text(settings.ReadString(section, "DName", "")));
        // Must follow the block above, which may only now have added picture j.
        SetRowPicture(j);
        DescribeScanSettings(j);
        SetRowSummaries(j);
    }
}

void TEditApForm::AppendEntryViews(const std::string& name, const std::string& dName, const std::string& path) {
    TMainForm* main = Main();
    if (!main) return;
    // Taken before the new item is added, so it is the new entry's number: with six items there,
    // the entry is 6 and its item text ends in "|6". Rows and pictures must also number six at
    // this point, or the new row gets the wrong picture.
    const int m = main->FuncCombox->count();
    NameList->addItem(Text(dName));
    PathList->addItem(Text(path));
    FlagList->addItem(QStringLiteral("-1"));
    main->ImageList1.Add(ProgramPicture(path, main->ImageList1.Size()));
    auto* row = new QTreeWidgetItem(ApListView);
    row->setText(0, Text(name));
    row->setText(1, Text(dName));
    SetRowPicture(m);
    main->FuncCombox->addItem(Text(dName + "|" + std::to_string(m)));
}

void TEditApForm::SetEntryViews(int entry, const std::string& name, const std::string& dName,
                                const std::string& path) {
    TMainForm* main = Main();
    // Entries 0 and 1 have nothing in the hidden lists; entry 5 is item 3 there.
    if (entry >= 2 && entry - 2 < NameList->count()) {
        NameList->item(entry - 2)->setText(Text(dName));
        PathList->item(entry - 2)->setText(Text(path));
    }
    if (QTreeWidgetItem* row = ApListView->topLevelItem(entry)) {
        row->setText(0, Text(name));
        row->setText(1, Text(dName));
        // Type, size and resolution described the old settings; they stay blank until
        // SetRowSummaries fills them.
        for (int column = 2; column < 5; ++column) row->setText(column, QString());
    }
    if (main && entry < main->FuncCombox->count())
        main->FuncCombox->setItemText(entry, Text(dName + "|" + std::to_string(entry)));
}

void TEditApForm::RefreshPictures() {
    TLogoForm* logo = Logo();
    TMainForm* main = Main();
    if (!logo || !main) return;
    const destinations::SettingsFile settings = logo->Settings();
    // The pictures appended below land on their entry's number only if three are left here, so the
    // list must hold at least three beforehand.
    KeepPictures(main->ImageList1, 3);
    const int count = ApListView->topLevelItemCount();
    for (int i = 3; i < count; ++i)
        main->ImageList1.Add(ProgramPicture(settings.ReadString(std::to_string(i), "Path", ""), main->ImageList1.Size()));
    // Each row holds an icon of its own, so a changed image list shows only after the icons are
    // set again.
    for (int i = 0; i < count; ++i) SetRowPicture(i);
    main->FuncCombox->update();
}

// The caller passes an entry above 2, which keeps the hidden index at 1 or more. Items taken out
// of a Qt list belong to the caller, hence the deletes.
void TEditApForm::RemoveEntryViews(int entry) {
    TMainForm* main = Main();
    delete ApListView->takeTopLevelItem(entry);
    for (QListWidget* list : {PathList, NameList, FlagList}) delete list->takeItem(entry - 2);
    if (main) {
        RemovePicture(main->ImageList1, entry);
        // Moves the selection off the entry before it is removed.
        main->FuncCombox->setCurrentIndex(0);
        main->FuncCombox->removeItem(entry);
    }
    // Rows and pictures behind the removed entry have both moved down by one: what was row 5 is
    // row 4 and takes picture 4.
    for (int i = entry; i < ApListView->topLevelItemCount(); ++i) SetRowPicture(i);
}

void TEditApForm::ApListViewClick() {
    TLogoForm* logo = Logo();
    const int row = plat::forms::SelectedReportRow(ApListView);
    if (row < 0 || !logo) {
        RenameBtn->setEnabled(false);
        DelBtn->setEnabled(false);
        return;
    }
    RenameBtn->setEnabled(true);
    // Any row can be modified, but only rows above the limit can be deleted: with a limit of 3,
    // row 3 is kept and row 4 can go.
    DelBtn->setEnabled(row > destinations::DeleteLimit(logo->Settings()));
}

void TEditApForm::ApListViewDblClick() {
    if (plat::forms::SelectedReportRow(ApListView) < 0) {
        RenameBtn->setEnabled(false);
        DelBtn->setEnabled(false);
        return;
    }
    RenameBtnClick();
}

void TEditApForm::AddBtnClick() {
    TLogoForm* logo = Logo();
    TMainForm* main = Main();
    if (!logo || !main) return;
    // Mode 0 goes with a new entry and mode 1, in RenameBtnClick, with an existing one. It is set
    // before ShowModal, which does not return until the dialog is closed.
    main->PreferencesMode = 0;
    if (main->FuncCombox->count() < kMaxEntries && logo->SetupForm()) logo->SetupForm()->ShowModal();
    RenameBtn->setEnabled(false);
    DelBtn->setEnabled(false);
}

void TEditApForm::RenameBtnClick() {
    TLogoForm* logo = Logo();
    TMainForm* main = Main();
    const int row = plat::forms::SelectedReportRow(ApListView);
    if (row < 0 || !logo || !main) return;
    main->PreferencesMode = 1;
    // The row number is the entry number, and it has to be stored before the dialog opens.
    EditEntryIndex = row;
    if (logo->SetupForm()) logo->SetupForm()->ShowModal();
    DelBtn->setEnabled(false);
    RenameBtn->setEnabled(true);
}

void TEditApForm::DelBtnClick() {
    TLogoForm* logo = Logo();
    TMainForm* main = Main();
    const int x = plat::forms::SelectedReportRow(ApListView);
    // Covers both no selection (-1) and the first three entries, whatever the state of the button.
    if (x <= 2 || !logo || !main) return;
    const std::string question = logo->LoadRcString(kEditApFormTexts.deleteQuestion);
    const std::string title = plat::forms::ApplicationTitle();
    if (MessageBoxA(Handle(), question.c_str(), title.c_str(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return;
    const destinations::SettingsFile settings = logo->Settings();
    // The file comes first: if the entry cannot be deleted there, the views are left as they are
    // and still match it.
    if (!destinations::DeleteEntry(settings, x)) return;
    RemoveEntryViews(x);
    // Entries may now stand under other numbers, so the destination texts are read again by
    // number.
    for (int i = 2; i < main->FuncCombox->count(); ++i)
        main->FuncCombox->setItemText(i, Text(settings.ReadString(std::to_string(i), "FName", "")));
    RenameBtn->setEnabled(false);
    DelBtn->setEnabled(false);
}

void TEditApForm::UpdateBtnClick() {
    TLogoForm* logo = Logo();
    TMainForm* main = Main();
    if (!logo || !main) return;
    const std::string productName = logo->LoadRcString(kEditApFormTexts.productName);
    const destinations::ApListTexts texts{logo->LoadRcString(kEditApFormTexts.fileEntryName), productName};
    const DWORD platformId = logo->OsVersion.dwPlatformId;
    destinations::UpdateApList(logo->Settings(), [&](const destinations::SettingsFile& fresh) {
        destinations::WriteDefaultApList(fresh, texts, platformId);
    });
    // The views lose everything from entry 2 on and are filled again.
    KeepPictures(main->ImageList1, 2);
    while (main->FuncCombox->count() > 2) main->FuncCombox->removeItem(main->FuncCombox->count() - 1);
    while (ApListView->topLevelItemCount() > 2) delete ApListView->takeTopLevelItem(ApListView->topLevelItemCount() - 1);
    // Relies on the trimming above: with just two rows left it appends the others, and with two
    // pictures left it also restores pictures and destination items when the file lists more than
    // two entries.
    FillApListView();
}

void TEditApForm::OkBtnClick() { Close(); }

void TEditApForm::OnClose(plat::forms::CloseAction& action) {
    (void)action;
    FormClose();
}

void TEditApForm::FormClose() {
    TLogoForm* logo = Logo();
    TMainForm* main = Main();
    if (!logo || !main) return;
    // UpdateButtonImages overwrites JobKind while it goes through the buttons, so the value is
    // kept here and put back afterwards.
    const int kind = logo->JobKind;
    if (kind <= 3) return;
    // Read before UpdateButtonImages, which writes the BtnNo keys itself. For kind 5 with key "5"
    // set to 4, item 4 is selected; without the key it is item 5.
    const int entry = logo->Settings().ReadInteger("BtnNo", std::to_string(kind), kind);
    logo->UpdateButtonImages();
    logo->JobKind = kind;
    if (!main->SelectItem(entry)) main->FuncCombox->setCurrentIndex(0);
    main->FuncComboxChange();
}

}  // namespace velto
