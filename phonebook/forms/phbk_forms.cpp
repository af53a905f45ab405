/*
 * Runs the phone-book dialog and its two modal helpers, the entry editor and the picker for group
 * members. All edits go to the tables in Book, after which the touched rows are drawn again from
 * it; transfer_ moves data to and from the device or a file and reports back through the
 * TransferView methods. The dialogs share CurrentIndex, EditOneTouch and AddGroupIndex, which the
 * main form sets before it opens a helper and the helper reads when it saves. PhBkFormBase::Bind
 * has to come first, because it supplies the services, the helpers and transfer_. FormShow then
 * starts from empty tables, and lists and commands stay disabled until the TransferView calls
 * enable them.
 */
#include "phbk_forms.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>

#include "forms/application.h"
#include "forms/dialogs.h"
#include "forms/report_list.h"
#include "phbk_texts.h"

namespace phonebook {
namespace {

using plat::forms::AnsiText;
using plat::forms::Text;

QTreeWidget* NewList(QWidget* parent, const std::vector<int>& widths, bool multi) {
    return plat::forms::NewReportList(parent, widths, multi);
}

void SetHeaders(QTreeWidget* list, const std::vector<std::string>& texts) { plat::forms::SetReportHeaders(list, texts); }

int SelectedRow(QTreeWidget* list) { return plat::forms::SelectedReportRow(list); }

// Walks the list from the top, so the rows come in ascending order; the result is empty when
// nothing is selected.
std::vector<int> SelectedRows(QTreeWidget* list) {
    std::vector<int> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected()) rows.push_back(i);
    return rows;
}

void SetRow(QTreeWidget* list, int row, const EntryRow& entry) {
    QTreeWidgetItem* item = list->topLevelItem(row);
    // Rows exist only once AddRow has made them. After FormShow has cleared the lists, a redraw
    // finds no item and does nothing.
    if (item == nullptr) return;
    item->setText(0, Text(entry.caption));
    // An entry without columns gets empty strings, which wipes the name and number the row showed
    // before.
    item->setText(1, Text(entry.columns ? entry.name : std::string()));
    item->setText(2, Text(entry.columns ? entry.number : std::string()));
}

}  // namespace

// ---------------------------------------------------------------- TPhBkForm

PhBkFormBase::PhBkFormBase(std::string className) : Form(std::move(className), plat::forms::ApplicationTitle()) {
    auto* grid = new QGridLayout(this);
    DownPHBKBtn = new QPushButton(this);
    UploadBtn = new QPushButton(this);
    // Stays disabled until EnableTransferCommands, as do export and the list menus.
    UploadBtn->setEnabled(false);
    PageControl1 = new QTabWidget(this);
    PageControl1->tabBar()->hide();
    PhoneTabSheet = new QWidget(PageControl1);
    PageControl1->addTab(PhoneTabSheet, QString());
    auto* phoneGrid = new QGridLayout(PhoneTabSheet);
    PhonePageControl = new QTabWidget(PhoneTabSheet);
    phoneGrid->addWidget(PhonePageControl, 0, 0);

    ListView1 = NewList(PhonePageControl, {120, 170, 150}, false);
    ListView2 = NewList(PhonePageControl, {70, 170, 220}, false);
    auto* groupSheet = new QWidget(PhonePageControl);
    auto* groupGrid = new QGridLayout(groupSheet);
    SelLbl = new QLabel(groupSheet);
    GroupDialCombx = new QComboBox(groupSheet);
    // The items show 1 to kGroupCount while the code works with the index, so "1" is group 0. The
    // change handler is connected further down, so filling the box does not trigger it.
    for (int g = 1; g <= kGroupCount; ++g) GroupDialCombx->addItem(QString::number(g));
    ListView3 = NewList(groupSheet, {120, 220}, true);
    groupGrid->addWidget(SelLbl, 0, 0);
    groupGrid->addWidget(GroupDialCombx, 0, 1);
    groupGrid->addWidget(ListView3, 1, 0, 1, 2);
    PhonePageControl->addTab(ListView1, QString());
    PhonePageControl->addTab(ListView2, QString());
    PhonePageControl->addTab(groupSheet, QString());
    for (QWidget* w : std::initializer_list<QWidget*>{ListView1, ListView2, ListView3, GroupDialCombx})
        w->setEnabled(false);

    PhbkMenu = new QMenu(this);
    Edit1 = PhbkMenu->addAction(QString());
    Delete1 = PhbkMenu->addAction(QString());
    DeleteAll1 = PhbkMenu->addAction(QString());
    DeleteAll1->setVisible(false);
    PopupMenu1 = new QMenu(this);
    MenuItem1 = PopupMenu1->addAction(QString());
    MenuItem2 = PopupMenu1->addAction(QString());
    MenuItem3 = PopupMenu1->addAction(QString());
    MenuItem3->setVisible(false);
    PopupMenu2 = new QMenu(this);
    Add1 = PopupMenu2->addAction(QString());
    Delete2 = PopupMenu2->addAction(QString());
    DeleteAll2 = PopupMenu2->addAction(QString());
    LocalPopupMenu = new QMenu(this);
    Importtofile = LocalPopupMenu->addAction(QString());
    Exporttofile1 = LocalPopupMenu->addAction(QString());
    Exporttofile1->setEnabled(false);

    grid->addWidget(DownPHBKBtn, 0, 0);
    grid->addWidget(UploadBtn, 0, 1);
    grid->addWidget(PageControl1, 1, 0, 1, 2);

    // Handlers that drop their exceptions, as the dialog's list handlers do.
    auto quiet = [](auto f) {
        // Returns a wrapper with its own copy of the handler, which can therefore outlive this
        // constructor inside the connections.
        return [f]() {
            try {
                f();
            } catch (...) {
            }
        };
    };
    connect(DownPHBKBtn, &QPushButton::clicked, this, [this] { DownPHBKBtnClick(); });
    connect(UploadBtn, &QPushButton::clicked, this, [this] { UploadBtnClick(); });
    connect(ListView1, &QTreeWidget::itemClicked, this, quiet([this] { ListView1Click(); }));
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, quiet([this] { ListView1DblClick(); }));
    connect(Edit1, &QAction::triggered, this, quiet([this] { ListView1DblClick(); }));
    connect(Delete1, &QAction::triggered, this, [this] { Delete1Click(); });
    connect(ListView2, &QTreeWidget::itemClicked, this, quiet([this] { ListView2Click(); }));
    connect(ListView2, &QTreeWidget::itemDoubleClicked, this, quiet([this] { ListView2DblClick(); }));
    connect(MenuItem1, &QAction::triggered, this, quiet([this] { ListView2DblClick(); }));
    connect(MenuItem2, &QAction::triggered, this, [this] { MenuItem2Click(); });
    connect(GroupDialCombx, &QComboBox::currentIndexChanged, this, [this] { GroupDialCombxChange(); });
    connect(ListView3, &QTreeWidget::itemDoubleClicked, this, quiet([this] { ListView3DblClick(); }));
    connect(Add1, &QAction::triggered, this, quiet([this] { ListView3DblClick(); }));
    connect(Delete2, &QAction::triggered, this, quiet([this] { Delete2Click(); }));
    connect(DeleteAll2, &QAction::triggered, this, [this] { DeleteAll2Click(); });
    connect(Importtofile, &QAction::triggered, this, [this] { ImporttofileClick(); });
    connect(Exporttofile1, &QAction::triggered, this, [this] { Exporttofile1Click(); });

    // The click handlers serve as the step before the popup: they set CurrentIndex and choose
    // which menu items are visible, so the menu fits the selected row.
    ContextMenu(ListView1, PhbkMenu, {}, quiet([this] { ListView1Click(); }));
    ContextMenu(ListView2, PopupMenu1, {}, quiet([this] { ListView2Click(); }));
    ContextMenu(ListView3, PopupMenu2, {}, quiet([this] { PopupMenu2Popup(); }));
    // The form's own menu does not look at menusPopUp_, so import can be reached before anything
    // is loaded; export depends on its action being enabled.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { LocalPopupMenu->popup(mapToGlobal(at)); });
}

PhBkFormBase::~PhBkFormBase() = default;

void PhBkFormBase::ContextMenu(QWidget* widget, QMenu* menu, const QPoint&, std::function<void()> before) {
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    // The flag is read at each request, so EnableTransferCommands, DisableTransferCommands and
    // FormClose switch the menus without touching the connections. The step in before runs ahead
    // of popup, which shows the items as they stand at that moment.
    connect(widget, &QWidget::customContextMenuRequested, this, [this, widget, menu, before](const QPoint& at) {
        if (!menusPopUp_) return;
        before();
        menu->popup(widget->mapToGlobal(at));
    });
}

// The order matters: services_ is set first, because the Bind of both helpers runs their
// FormCreate, which reads texts through Services(), and transfer_ is made from the device and the
// table path in it. Device must not be null. The helpers are kept as plain pointers and have to
// live as long as this form uses them.
void PhBkFormBase::Bind(PhoneBookServices services, EditFormBase& editForm, AddSpeedDialFormBase& addForm) {
    services_ = std::move(services);
    editForm_ = &editForm;
    addForm_ = &addForm;
    TransferView& view = *this;
    transfer_ = std::make_unique<PhoneBookTransfer>(Book, *services_.Device, view, CharMap(services_.TableIniPath));
    editForm.Bind(*this);
    addForm.Bind(*this);
    FormCreate();
}

// Gives an empty string when no loader is set. Inside the members this name hides
// plat::forms::Text, which is why conversions to QString are written out in full.
std::string PhBkFormBase::Text(int id) const { return services_.LoadRcString ? services_.LoadRcString(id) : ""; }

void PhBkFormBase::FormCreate() {
    if (transfer_) transfer_->MessageGuard = 0;
    // A missing PhoneBookPresent counts as no phone book, here and in FormShow.
    const bool present = services_.PhoneBookPresent && services_.PhoneBookPresent();
    const PhBkFormTexts& t = kPhBkFormTexts;
    SetCaption(Text(present ? t.menuAndFaxSettings : t.menuSettings));
    DownPHBKBtn->setText(plat::forms::Text(Text(t.downPHBKBtn)));
    UploadBtn->setText(plat::forms::Text(Text(t.uploadBtn)));
    for (QAction* a : {Delete1, MenuItem2, Delete2}) a->setText(plat::forms::Text(Text(t.remove)));
    for (QAction* a : {DeleteAll1, MenuItem3, DeleteAll2}) a->setText(plat::forms::Text(Text(t.removeAll)));
    Add1->setText(plat::forms::Text(Text(t.add)));
    SelLbl->setText(plat::forms::Text(Text(t.selLbl)));
    PageControl1->setTabText(0, plat::forms::Text(Text(t.phoneTabSheet)));
    PhonePageControl->setTabText(0, plat::forms::Text(Text(t.oneTouchTab)));
    PhonePageControl->setTabText(1, plat::forms::Text(Text(t.speedDialTab)));
    PhonePageControl->setTabText(2, plat::forms::Text(Text(t.groupTab)));
    SetHeaders(ListView1, {Text(t.oneTouch), Text(t.name), Text(t.number)});
    SetHeaders(ListView2, {Text(t.speedDialKey), Text(t.name), Text(t.number)});
    // The first column holds both kinds of entry, so its header joins the two texts with one
    // backslash.
    SetHeaders(ListView3, {Text(t.speedDialKey) + "\\" + Text(t.oneTouch), Text(t.name)});
    Importtofile->setText(plat::forms::Text(Text(t.importtofile)));
    Exporttofile1->setText(plat::forms::Text(Text(t.exporttofile)));
    // Passes the texts through Text(), so the hidden pages also get empty strings when there is no
    // loader.
    Hidden.Fill([this](int id) { return Text(id); });
}

// Runs at each showing, so nothing loaded or edited earlier carries over. Without a phone book the
// only tab is hidden as well.
void PhBkFormBase::FormShow() {
    const bool present = services_.PhoneBookPresent && services_.PhoneBookPresent();
    if (present && services_.ApplyFormHelpers) services_.ApplyFormHelpers(*this);
    PageControl1->setTabVisible(0, present);
    PhoneTabSheet->setVisible(present);
    // The names are emptied below: nothing is uploaded or exported from
    // these tables until a load has filled them again.
    DisableTransferCommands();
    for (QTreeWidget* list : {ListView1, ListView2, ListView3}) {
        list->setEnabled(false);
        list->clear();
    }
    for (DWORD address : {kOneTouchAddress, kSpeedDialAddress, kGroupAddress}) ResetPhoneBlock(Book, address);
    // Empties the strings of both tables in addition to the block resets above.
    for (auto& r : Book.oneTouch) r.name.clear(), r.number.clear();
    for (auto& r : Book.speedDial) r.name.clear(), r.number.clear();
}

// Hides the form instead of destroying it, so widgets, connections and what Bind set up remain for
// the next showing.
void PhBkFormBase::OnClose(plat::forms::CloseAction& action) {
    FormClose();
    action = plat::forms::CloseAction::Hide;
}

// Leaves the export action as it is; FormShow turns it off through DisableTransferCommands before
// the next use.
void PhBkFormBase::FormClose() {
    UploadBtn->setEnabled(false);
    GroupDialCombx->setEnabled(false);
    menusPopUp_ = false;
}

void PhBkFormBase::DownPHBKBtnClick() { transfer_->DownPHBKBtnClick(); }
void PhBkFormBase::UploadBtnClick() { transfer_->UploadBtnClick(); }

void PhBkFormBase::ImporttofileClick() {
    plat::forms::FileDialogCall call;
    call.kind = plat::forms::FileDialogCall::Kind::Open;
    call.owner = Handle();
    call.filter = "*.epf|*.epf";
    const std::optional<std::string> path = plat::forms::ShowFileDialog(call);
    // Without a chosen path Import is still called, with an empty string, and has to cope with
    // that. Export gets the same treatment.
    transfer_->Import(path.value_or(std::string()));
}

void PhBkFormBase::Exporttofile1Click() {
    try {
        plat::forms::FileDialogCall call;
        call.kind = plat::forms::FileDialogCall::Kind::Save;
        call.owner = Handle();
        call.filter = "*.epf|*.epf";
        const std::optional<std::string> path = plat::forms::ShowFileDialog(call);
        transfer_->Export(path.value_or(std::string()));
    } catch (...) {
    }
}

// TransferView ---------------------------------------------------------------

void PhBkFormBase::EnableAndClearLists() {
    for (QWidget* w : std::initializer_list<QWidget*>{ListView1, ListView2, ListView3, GroupDialCombx})
        w->setEnabled(true);
    for (QTreeWidget* list : {ListView1, ListView2, ListView3}) list->clear();
}

// Rows are appended, so the caller has to add them in table order: CurrentIndex, ShowOneTouchRow
// and ShowSpeedDialRow take the row number as the index into Book. Without columns just the
// caption is set.
void PhBkFormBase::AddRow(ListId list, const std::string& caption, const std::string& name,
                          const std::string& number, bool withColumns) {
    QTreeWidget* view = list == ListId::OneTouch ? ListView1 : list == ListId::SpeedDial ? ListView2 : ListView3;
    auto* item = new QTreeWidgetItem(view);
    item->setText(0, plat::forms::Text(caption));
    if (withColumns) {
        item->setText(1, plat::forms::Text(name));
        item->setText(2, plat::forms::Text(number));
    }
}

void PhBkFormBase::ShowFirstGroup() {
    // Setting a combo box to the index it already has sends no signal, so group 0 is refreshed by
    // a direct call. From another group, setCurrentIndex triggers the same handler, so the list is
    // rebuilt once either way.
    if (GroupDialCombx->currentIndex() == 0)
        GroupDialCombxChange();
    else
        GroupDialCombx->setCurrentIndex(0);
}

// The counterpart of DisableTransferCommands; the lists themselves are enabled separately, by
// EnableAndClearLists.
void PhBkFormBase::EnableTransferCommands() {
    UploadBtn->setEnabled(true);
    Exporttofile1->setEnabled(true);
    menusPopUp_ = true;
}

void PhBkFormBase::DisableTransferCommands() {
    UploadBtn->setEnabled(false);
    Exporttofile1->setEnabled(false);
    menusPopUp_ = false;
}

void PhBkFormBase::ShowMessage(int textId, int style) {
    if (services_.ShowMessage) services_.ShowMessage(this, textId, style);
}

// Lists ----------------------------------------------------------------------

void PhBkFormBase::ShowOneTouchRow(int index) { SetRow(ListView1, index, OneTouchRow(Book, index)); }
void PhBkFormBase::ShowSpeedDialRow(int index) { SetRow(ListView2, index, SpeedDialRow(Book, index)); }

void PhBkFormBase::ListView1Click() {
    const int row = SelectedRow(ListView1);
    // With no selection CurrentIndex and the menu items keep their earlier state.
    if (row < 0) return;
    CurrentIndex = row;
    const OneTouchMenu menu = OneTouchMenuFor(Book, row);
    Edit1->setVisible(menu.edit);
    Delete1->setVisible(menu.remove);
    // The editor's caption is set here and not in ListView1DblClick. A double click sends a click
    // first, and the menu runs this method before it pops up, so both ways to the editor pass
    // through here.
    editForm_->SetCaption(Text(kPhBkFormTexts.editOneTouchCaption));
    Edit1->setText(plat::forms::Text(Text(kPhBkFormTexts.edit)));
}

void PhBkFormBase::ListView2Click() {
    const int row = SelectedRow(ListView2);
    if (row < 0) return;
    CurrentIndex = row;
    // Removal is offered for a filled entry alone, while editing is always offered, since an empty
    // speed dial is filled through the same editor.
    MenuItem2->setVisible(Book.speedDial[static_cast<std::size_t>(row)].flag != kEmpty);
    MenuItem1->setVisible(true);
    editForm_->SetCaption(Text(kPhBkFormTexts.editSpeedDialCaption));
    MenuItem1->setText(plat::forms::Text(Text(kPhBkFormTexts.edit)));
}

void PhBkFormBase::OpenEditor() {
    // EditOneTouch picks the table and CurrentIndex the record, so both have to be set, and the
    // index valid, before this call. OkBtnClick saves by the same two values.
    const PhoneRecord& r = EditOneTouch ? Book.oneTouch[static_cast<std::size_t>(CurrentIndex)]
                                        : Book.speedDial[static_cast<std::size_t>(CurrentIndex)];
    // The boxes are filled before the form is shown because the editor's FormShow records their
    // contents as the texts it falls back to after a refused input.
    editForm_->NameEdt->setText(plat::forms::Text(BoxText(r.name)));
    editForm_->NumberEdt->setText(plat::forms::Text(BoxText(r.number)));
    editForm_->ShowModal();
}

void PhBkFormBase::ListView1DblClick() {
    // Without a selection the index is left at 0, not at the row used last.
    CurrentIndex = 0;
    const int row = SelectedRow(ListView1);
    if (row < 0) return;
    editForm_->NameEdt->clear();
    editForm_->NumberEdt->clear();
    CurrentIndex = row;
    EditOneTouch = 1;
    // OneTouchEditable decides from Book whether this key may be edited. If not, the editor stays
    // closed, though the index and the table choice are already set.
    if (!OneTouchEditable(Book, row)) return;
    const std::string oneTouch = services_.OwnString ? services_.OwnString(kPhBkFormTexts.oneTouch) : "1-Touch";
    editForm_->TouchLbl->setText(plat::forms::Text(oneTouch));
    // Rows count from 0 and keys from 1, so row 0 shows "1".
    editForm_->NoEdt->setText(QString::number(row + 1));
    OpenEditor();
}

void PhBkFormBase::ListView2DblClick() {
    CurrentIndex = 0;
    const int row = SelectedRow(ListView2);
    if (row < 0) return;
    CurrentIndex = row;
    EditOneTouch = 0;
    editForm_->TouchLbl->setText(plat::forms::Text(Text(kPhBkFormTexts.speedDialTab)));
    // Shows the caption without its first character. Unlike the one-touch list, there is no check
    // here that could keep the editor closed.
    editForm_->NoEdt->setText(QString::fromStdString(SpeedDialCaption(row).substr(1)));
    OpenEditor();
}

// Draws all one-touch rows again, not just the deleted one, and then returns the group view to
// group 0 so that it is rebuilt from the changed Book.
void PhBkFormBase::Delete1Click() {
    DeleteOneTouch(Book, SelectedRows(ListView1));
    for (int i = 0; i < kOneTouchCount; ++i) ShowOneTouchRow(i);
    ShowFirstGroup();
}

void PhBkFormBase::MenuItem2Click() {
    DeleteSpeedDial(Book, SelectedRows(ListView2));
    for (int i = 0; i < kSpeedDialCount; ++i) ShowSpeedDialRow(i);
    // The one-touch rows are also drawn from Book, so they are refreshed after a speed dial is
    // removed, as is the group view.
    for (int i = 0; i < kOneTouchCount; ++i) ShowOneTouchRow(i);
    ShowFirstGroup();
}

// A combo box without a selection reports -1, which becomes group 0, so callers get an index that
// is never negative.
int PhBkFormBase::SelectedGroup() const { return std::max(0, GroupDialCombx->currentIndex()); }

void PhBkFormBase::GroupDialCombxChange() {
    try {
        ListView3->clear();
        for (const MemberRow& m : GroupMembers(Book, SelectedGroup())) {
            auto* item = new QTreeWidgetItem(ListView3);
            item->setText(0, plat::forms::Text(m.caption));
            item->setText(1, plat::forms::Text(m.name));
            // Keeps the member's slot with the row. Delete2Click reads it back, so removal does
            // not depend on the row's position in the list.
            item->setData(0, Qt::UserRole, m.slot);
        }
    } catch (...) {
    }
}

// Records the target group and fills the picker in one step, so the candidates shown and the group
// that AddBtnClick adds to belong together. Calling it also changes the picker, even when the
// caller wants just the count.
std::vector<MemberRow> PhBkFormBase::BuildAddCandidates() {
    AddGroupIndex = SelectedGroup();
    std::vector<MemberRow> rows = AddCandidates(Book, AddGroupIndex);
    addForm_->SetCandidates(rows);
    return rows;
}

void PhBkFormBase::ListView3DblClick() {
    BuildAddCandidates();
    if (ListView3->topLevelItemCount() >= kGroupSlots) return;  // a full group takes no one
    addForm_->ShowModal();
    // Rebuilds the member list after the picker closes, whether or not members were added;
    // AddBtnClick itself refreshes just the one-touch rows.
    GroupDialCombxChange();
}

// Gives 1 when someone can be added and 0 when not. An exception also counts as 0, so the menu
// then opens without its Add item.
int PhBkFormBase::HasAddCandidates() {
    try {
        return BuildAddCandidates().empty() ? 0 : 1;
    } catch (...) {
        return 0;
    }
}

void PhBkFormBase::PopupMenu2Popup() {
    const int g = SelectedGroup();
    Add1->setVisible(HasAddCandidates() == 1);
    // Both delete items depend on the group having members, not on a selection; Delete2Click deals
    // with an empty selection itself.
    const bool members = GroupHasMembers(Book, g);
    Delete2->setVisible(members);
    DeleteAll2->setVisible(members);
    Add1->setText(plat::forms::Text(Text(kPhBkFormTexts.add)));
}

void PhBkFormBase::Delete2Click() {
    const int g = SelectedGroup();
    std::vector<int> freed;
    // Collects slots, not row numbers, as RemoveMembers is given the values stored by
    // GroupDialCombxChange.
    for (QTreeWidgetItem* item : ListView3->selectedItems()) freed.push_back(item->data(0, Qt::UserRole).toInt());
    if (freed.empty()) return;
    RemoveMembers(Book, g, freed);
    GroupDialCombxChange();
    // The one-touch row with the group's index is drawn again, because its source in Book has
    // changed.
    ShowOneTouchRow(g);
}

void PhBkFormBase::DeleteAll2Click() {
    const int g = SelectedGroup();
    const std::string text = Text(kEditingTexts.confirmDeleteGroup);
    // The ANSI call takes the loaded string as it is, without a QString in between. The temporary
    // title lives until the call returns, so its c_str() stays valid while the box is open. An
    // answer other than Yes leaves the group untouched.
    if (MessageBoxExA(Handle(), text.c_str(), plat::forms::ApplicationTitle().c_str(), MB_YESNO | MB_ICONEXCLAMATION,
                      0) != IDYES)
        return;
    DeleteAllMembers(Book, g);
    ListView3->clear();
    ShowOneTouchRow(g);
}

// ---------------------------------------------------------------- TEditForm

EditFormBase::EditFormBase(std::string className) : Form(std::move(className), plat::forms::ApplicationTitle()) {
    auto* grid = new QGridLayout(this);
    TouchLbl = new QLabel(this);
    NoEdt = new QLineEdit(this);
    NoEdt->setFrame(false);
    // Display only: the caller writes the entry's number here and saving never reads it.
    NoEdt->setEnabled(false);
    NameLbl = new QLabel(this);
    NameEdt = new QLineEdit(this);
    NumberLbl = new QLabel(this);
    NumberEdt = new QLineEdit(this);
    OkBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    grid->addWidget(TouchLbl, 0, 0);
    grid->addWidget(NoEdt, 0, 1);
    grid->addWidget(NameLbl, 1, 0);
    grid->addWidget(NameEdt, 1, 1);
    grid->addWidget(NumberLbl, 2, 0);
    grid->addWidget(NumberEdt, 2, 1);
    grid->addWidget(OkBtn, 3, 0);
    grid->addWidget(CancelBtn, 3, 1);
    // The filter sees keys before the boxes do, so Enter and refused characters can be held back.
    // It acts on these two boxes and passes events of other objects to Form.
    NameEdt->installEventFilter(this);
    NumberEdt->installEventFilter(this);
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

void EditFormBase::Bind(PhBkFormBase& phoneBook) {
    phoneBook_ = &phoneBook;
    FormCreate();
}

void EditFormBase::FormCreate() {
    // Accepts input until a key press in the number box says otherwise.
    KeyAccepted = 1;
    const auto& texts = phoneBook_->Services().LoadRcString;
    auto text = [&](int id) { return plat::forms::Text(texts ? texts(id) : std::string()); };
    NameLbl->setText(text(kEditFormTexts.nameLbl));
    NumberLbl->setText(text(kEditFormTexts.numberLbl));
    OkBtn->setText(text(kEditFormTexts.okBtn));
    CancelBtn->setText(text(kEditFormTexts.cancelBtn));
}

void EditFormBase::FormShow() {
    // A refused key whose release never reached the box would leave this at 0, and the first
    // release of the next session would then report a bad character.
    KeyAccepted = 1;
    LastNumber = plat::forms::AnsiText(NumberEdt->text());
    LastName = plat::forms::AnsiText(NameEdt->text());
}

bool EditFormBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched != NameEdt && watched != NumberEdt) return Form::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Reduces the key to one char: Enter gives '\r', Backspace '\b', a single ASCII character
        // itself, a key without text '\0', and other text '\x7f'. So "5" stays '5', an arrow key
        // becomes '\0', and "é", at 0xE9, is not below 0x80 and becomes '\x7f'. The char serves
        // the checks alone; the box still receives the original event.
        char c = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ? '\r'
                 : key->key() == Qt::Key_Backspace                          ? '\b'
                 : key->text().size() == 1 && key->text()[0].unicode() < 0x80
                     ? static_cast<char>(key->text()[0].unicode())
                     : (key->text().isEmpty() ? '\0' : '\x7f');
        // Keys without text, such as arrows and Shift, go straight to the box and leave
        // KeyAccepted alone.
        if (c == 0) return false;
        if (watched == NameEdt)
            NameEdtKeyPress(c);
        else
            NumberEdtKeyPress(c);
        // The handlers set the char to 0 to refuse or consume the key, and true then keeps the
        // event from the box. Enter is held back even if a handler leaves it at '\r'.
        return c == 0 || c == '\r';
    }
    if (event->type() == QEvent::KeyRelease) {
        try {
            if (watched == NameEdt)
                NameEdtKeyUp();
            else
                NumberEdtKeyUp();
        } catch (...) {
        }
    }
    return false;
}

void EditFormBase::NameEdtKeyPress(char& key) {
    if (key == '\r') {
        OkBtnClick();
        key = 0;
    }
}

void EditFormBase::NameEdtKeyUp() {
    const std::string name = plat::forms::AnsiText(NameEdt->text());
    // By key release the box already holds the new text, so the limit is checked afterwards and an
    // overlong name is put back to the last good one. The length counts bytes of the converted
    // text; exactly kNameMax still passes.
    if (name.size() > static_cast<std::size_t>(kNameMax)) {
        NameEdt->setText(plat::forms::Text(LastName));
        phoneBook_->Services().ShowMessage(this, kEditingTexts.tooLong, 1);
    } else {
        LastName = name;
    }
}

void EditFormBase::NumberEdtKeyPress(char& key) {
    try {
        // Enter is dealt with before the character check, so it saves the entry and is not judged
        // as part of a number.
        if (key == '\r') {
            OkBtnClick();
            key = 0;
            return;
        }
        KeyAccepted = NumberKeyAccepted(key) ? 1 : 0;
        if (!KeyAccepted) {
            // A refused key restores the last good number at once, but the message waits for
            // NumberEdtKeyUp, which sees KeyAccepted at 0.
            NumberEdt->setText(plat::forms::Text(LastNumber));
            key = 0;
        }
    } catch (...) {
    }
}

void EditFormBase::NumberEdtKeyUp() {
    const std::string number = plat::forms::AnsiText(NumberEdt->text());
    if (!KeyAccepted) {
        NumberEdt->setText(plat::forms::Text(LastNumber));
        // Reset before the message is shown, so a further release during or after it does not
        // report the same key again.
        KeyAccepted = 1;
        phoneBook_->Services().ShowMessage(this, kEditingTexts.badCharacter, 0);
    } else if (number.size() > static_cast<std::size_t>(kNumberMax)) {
        NumberEdt->setText(plat::forms::Text(LastNumber));
        phoneBook_->Services().ShowMessage(this, kEditingTexts.numberTooLong, 0);
    } else {
        // Reached only by an accepted key and a number of at most kNumberMax bytes, so LastNumber
        // always holds a text that can be restored.
        LastNumber = number;
    }
}

void EditFormBase::OkBtnClick() {
    try {
        PhBkFormBase& p = *phoneBook_;
        const bool oneTouch = p.EditOneTouch == 1;
        const int result = SaveEntry(p.Book, oneTouch, p.CurrentIndex, plat::forms::AnsiText(NameEdt->text()),
                                     plat::forms::AnsiText(NumberEdt->text()));
        // A result other than 0 is the id of the text to show. The form then stays open with the
        // boxes unchanged, so the input can be corrected.
        if (result != 0) {
            p.Services().ShowMessage(this, result, 1);
            return;
        }
        if (oneTouch)
            p.ShowOneTouchRow(p.CurrentIndex);
        else
            p.ShowSpeedDialRow(p.CurrentIndex);
        // The saved entry may be a member of the group on view, whose list shows names, so it is
        // rebuilt for the current group.
        p.GroupDialCombxChange();
        Close();
    } catch (...) {
    }
}

// -------------------------------------------------------- TAddSpeedDialForm

AddSpeedDialFormBase::AddSpeedDialFormBase(std::string className)
    : Form(std::move(className), plat::forms::ApplicationTitle()) {
    auto* grid = new QGridLayout(this);
    // Several rows can be picked at once; AddBtnClick handles them in a single AddMembers call.
    ColListView = NewList(this, {150, 180}, true);
    AddBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    grid->addWidget(ColListView, 0, 0, 1, 2);
    grid->addWidget(AddBtn, 1, 0);
    grid->addWidget(CancelBtn, 1, 1);
    connect(AddBtn, &QPushButton::clicked, this, [this] {
        try {
            AddBtnClick();
        } catch (...) {
        }
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

// Needs the main form's services to be set already, since FormCreate reads them right away.
void AddSpeedDialFormBase::Bind(PhBkFormBase& phoneBook) {
    phoneBook_ = &phoneBook;
    FormCreate();
}

void AddSpeedDialFormBase::FormCreate() {
    const PhoneBookServices& s = phoneBook_->Services();
    if (s.ApplyFormHelpers) s.ApplyFormHelpers(*this);
    auto text = [&](int id) { return s.LoadRcString ? s.LoadRcString(id) : std::string(); };
    const AddSpeedDialFormTexts& t = kAddSpeedDialFormTexts;
    SetCaption(text(t.caption));
    // Three texts make two headers: the first two share a column, joined by a backslash, and the
    // third heads the names.
    SetHeaders(ColListView, {text(t.columns[0]) + "\\" + text(t.columns[1]), text(t.columns[2])});
    AddBtn->setText(plat::forms::Text(text(t.addBtn)));
    CancelBtn->setText(plat::forms::Text(text(t.cancelBtn)));
}

// Counts the candidates at the moment of showing, so SetCandidates has to run first; AddBtnClick
// does nothing to Book while this is 0.
void AddSpeedDialFormBase::FormShow() { CandidateCount = ColListView->topLevelItemCount(); }

void AddSpeedDialFormBase::SetCandidates(const std::vector<MemberRow>& rows) {
    ColListView->clear();
    for (const MemberRow& r : rows) {
        auto* item = new QTreeWidgetItem(ColListView);
        item->setText(0, plat::forms::Text(r.caption));
        item->setText(1, plat::forms::Text(r.name));
        // Stores the candidate's code, where the group list stores a slot under the same role.
        // AddMembers is given these codes.
        item->setData(0, Qt::UserRole, r.code);
    }
}

void AddSpeedDialFormBase::AddBtnClick() {
    PhBkFormBase& p = *phoneBook_;
    const std::vector<int> rows = SelectedRows(ColListView);
    // With nothing selected, Book stays as it is and the form simply closes.
    if (!rows.empty() && CandidateCount > 0) {
        std::vector<int> codes;
        for (int row : rows)
            if (row < CandidateCount) codes.push_back(ColListView->topLevelItem(row)->data(0, Qt::UserRole).toInt());
        // AddGroupIndex was set by BuildAddCandidates together with the rows on show, so the
        // members go to the group the picker was filled for.
        AddMembers(p.Book, p.AddGroupIndex, codes);
        for (int i = 0; i < kOneTouchCount; ++i) p.ShowOneTouchRow(i);
    }
    Close();
}

}  // namespace phonebook
