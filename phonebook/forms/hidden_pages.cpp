/*
 * Builds two hidden pages of labels and combo boxes from two fixed tables and fills them with
 * texts. Labels() and Combos() drive both steps: the constructor walks them to create the controls
 * and files each under its name in labels_ or combos_, and Fill walks them again, finds the
 * controls by that name and sets their texts. The constructor therefore has to run before Fill.
 * The three range controls are made by hand and follow the selection of ZomCombx through
 * ZomCombxChange.
 */
#include "hidden_pages.h"

#include <QVBoxLayout>
#include <vector>

#include "forms/application.h"

namespace phonebook {
namespace {

// An item: a text id, a literal, or a literal followed by a text.
struct Item {
    // Comes first in the shown text, so a literal that needs a gap before the text carries its own
    // trailing space, as "5 " does.
    std::string literal;
    // 0 means that no text is looked up and the literal stands alone.
    int id = 0;
};
Item T(int id) { return {"", id}; }
Item L(std::string literal, int id = 0) { return {std::move(literal), id}; }

struct ComboSpec {
    const char* page;  // "menu" or "fax"
    const char* name;
    std::vector<Item> items;
    // Zero-based index into items, so it has to be adjusted when items are inserted before it.
    int selected;
};

// Labels, group boxes and pages with their text ids.
struct LabelSpec {
    // The code tests for "menu" alone; a different value puts the control on the fax page.
    const char* page;
    const char* name;
    int id;
};

// Gives every literal the same text id: {"10", "30"} with 61167 yields "10" and "30", each
// followed by text 61167. With id 0 the literals stay bare.
std::vector<Item> Range(const std::vector<std::string>& literals, int id = 0) {
    std::vector<Item> items;
    for (const std::string& l : literals) items.push_back(L(l, id));
    return items;
}

// Takes a by value and appends b to that copy, so the items of a keep the lower indexes that
// ComboSpec::selected counts from.
std::vector<Item> Join(std::vector<Item> a, const std::vector<Item>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The names are the keys under which the constructor files the labels and Fill finds them again.
// MenuTabSheet and FaxTabSheet are listed for their texts although they are pages, and both walks
// treat them apart.
const std::vector<LabelSpec>& Labels() {
    static const std::vector<LabelSpec> labels = {
        {"menu", "MenuTabSheet", 61100}, {"menu", "ComGroupBox", 61102}, {"menu", "LangLbl", 61103},
        {"menu", "PaperSizeLbl", 61112}, {"menu", "SleepModeLbl", 61115}, {"menu", "CopyGroupBox", 61118},
        {"menu", "CopyModeLbl", 61119},  {"menu", "DensityLbl", 61123},   {"menu", "ZoomLbl", 61124},
        {"menu", "CollateLbl", 61131},   {"menu", "TonerSaveLbl", 61132}, {"menu", "BgRemoveGroupBox", 61133},
        {"menu", "TextLbl", 61134},      {"menu", "PhotoLbl", 61135},     {"menu", "MixedLbl", 61136},
        {"fax", "FaxTabSheet", 61101},   {"fax", "DateLbl", 61137},       {"fax", "FaxHeadLbl", 61138},
        {"fax", "NameLbl", 61139},       {"fax", "FaxLbl", 61140},        {"fax", "TelLbl", 61141},
        {"fax", "DialModeLbl", 61142},   {"fax", "NoRingLbl", 61146},     {"fax", "RedRxLbl", 61148},
        {"fax", "HeaderLbl", 61149},     {"fax", "ResLbl", 61150},        {"fax", "BrightLbl", 61155},
        {"fax", "LineLbl", 61159},       {"fax", "TxLbl", 61163},         {"fax", "RedCountLbl", 61165},
        {"fax", "RedIntLbl", 61166},     {"fax", "FooterLbl", 61170},     {"fax", "DialToneLbl", 61171},
        {"fax", "FaxMainGroupBox", 61172}, {"fax", "ConTimeLbl", 61173},  {"fax", "TxLevelLbl", 61174},
        {"fax", "ECMLbl", 61175},        {"fax", "TxSpeedLbl", 61176},    {"fax", "RxSpeedLbl", 61177},
        {"fax", "SpeedLbl", 61178},      {"fax", "CodecLbl", 61179},
    };
    return labels;
}

const std::vector<ComboSpec>& Combos() {
    const std::vector<Item> onOff = {T(61116), T(61117)};
    std::vector<std::string> levels, speeds;
    // Runs from "0dbm" down to "-15dbm", 16 items, so index i stands for -i: the selected 10 of
    // TxLevelCombx is "-10dbm".
    for (int db = 0; db >= -15; --db) levels.push_back(std::to_string(db) + "dbm");
    for (const char* s : {"33.6", "31.2", "28.8", "26.4", "24.0", "21.6", "19.2", "16.8", "14.4", "12.0", "9.6",
                          "7.2", "4.8", "2.4"})
        speeds.push_back(s);
    // The selected indexes refer to the finished lists. In NoRingCombx, Join puts text 61147 after
    // "0" to "4" as item 5, and index 2 is "2"; in the speed lists index 1 is "31.2" and index 3
    // is "26.4".
    static const std::vector<ComboSpec> combos = {
        {"menu", "LangCombx", {T(61104)}, 0},
        {"menu", "PaperSizeCombx", {L("A4"), T(61113), T(61114), L("A5"), L("B5")}, 1},
        {"menu", "SleepModeCombx", Join(Range({"5 ", "15 ", "30 "}, 61168), Range({"1 ", "2 "}, 61169)), 0},
        {"menu", "CopyModeCombx", {T(61120), T(61121), T(61122)}, 0},
        {"menu", "ZomCombx", {T(61125), T(61182), T(61126), T(61127), T(61128), T(61129), T(61130)}, 0},
        {"menu", "CollateCombx", onOff, 0},
        {"menu", "TonerSaveCombx", onOff, 0},
        {"menu", "TextCombx", onOff, 0},
        {"menu", "PhotoCombx", onOff, 0},
        {"menu", "MixeCombx", onOff, 0},
        {"fax", "DialModeCombx", {T(61143), T(61144), T(61145)}, 0},
        {"fax", "NoRingCombx", Join(Range({"0", "1", "2", "3", "4"}), {T(61147)}), 2},
        {"fax", "RedRxCombx", onOff, 1},
        {"fax", "HeaderCombx", onOff, 1},
        {"fax", "ResCombx", {T(61151), T(61152), T(61153), T(61154)}, 0},
        {"fax", "BrightCombx", {T(61156), T(61157), T(61158)}, 1},
        {"fax", "LineCombx", {T(61116), T(61160), T(61161), T(61162)}, 2},
        {"fax", "TxCombx", {T(61116), T(61117), T(61164)}, 0},
        {"fax", "RedCountCombx", Range({"0", "1", "2", "3", "4", "5", "6"}), 0},
        {"fax", "RedInt", Join(Range({"10", "30"}, 61167), Range({"1", "2", "3"}, 61168)), 0},
        {"fax", "FooterCombx", onOff, 1},
        {"fax", "DialToneCombx", onOff, 0},
        {"fax", "ConTimeCombx", Range({"40", "45", "50", "60", "70"}, 61167), 1},
        {"fax", "TxLevelCombx", Range(levels), 10},
        {"fax", "ECMCombx", onOff, 1},
        {"fax", "TxSpeedCombx", Range(speeds), 1},
        {"fax", "RxSpeedCombx", Range(speeds), 3},
        {"fax", "SpeedCombx", onOff, 0},
        {"fax", "CodecCombx", {T(61179), T(61180), T(61181)}, 0},
    };
    return combos;
}

}  // namespace

HiddenSettingsPages::HiddenSettingsPages(QWidget* parent)
    : MenuTabSheet(new QWidget(parent)), FaxTabSheet(new QWidget(parent)) {
    for (QWidget* page : {MenuTabSheet, FaxTabSheet}) {
        // The layout installs itself on the page. NewLabel and NewCombo add to page->layout(), so
        // this has to precede them.
        new QVBoxLayout(page);
        page->hide();
    }
    // The two page names get no label. Label() then returns null for them, which is how Fill knows
    // to set a window title instead.
    for (const LabelSpec& l : Labels())
        if (std::string(l.name) != "MenuTabSheet" && std::string(l.name) != "FaxTabSheet")
            NewLabel(std::string(l.page) == "menu" ? MenuTabSheet : FaxTabSheet, l.name);
    for (const ComboSpec& c : Combos()) NewCombo(std::string(c.page) == "menu" ? MenuTabSheet : FaxTabSheet, c.name);
    RangeEdt = new QLineEdit(MenuTabSheet);
    RangeLbl = new QLabel(MenuTabSheet);
    RangeUpDown = new QSpinBox(MenuTabSheet);
    // The range has to be set before the value: a new spin box ends at 99 and would cut 100 down.
    RangeUpDown->setRange(25, 400);
    RangeUpDown->setValue(100);
    for (QWidget* w : std::initializer_list<QWidget*>{RangeEdt, RangeLbl, RangeUpDown}) {
        MenuTabSheet->layout()->addWidget(w);
        w->setVisible(false);
    }
    // MenuTabSheet is the context because this class is not a QObject. The lambda holds this, so
    // the object must stay in place as long as the page can send the signal.
    QObject::connect(combos_.at("ZomCombx"), &QComboBox::currentIndexChanged, MenuTabSheet,
                     [this] { ZomCombxChange(); });
}

QComboBox* HiddenSettingsPages::NewCombo(QWidget* page, const std::string& name) {
    auto* combo = new QComboBox(page);
    combo->setObjectName(QString::fromStdString(name));
    page->layout()->addWidget(combo);
    return combos_[name] = combo;
}

QLabel* HiddenSettingsPages::NewLabel(QWidget* page, const std::string& name) {
    auto* label = new QLabel(page);
    label->setObjectName(QString::fromStdString(name));
    page->layout()->addWidget(label);
    return labels_[name] = label;
}

QComboBox* HiddenSettingsPages::Combo(const std::string& name) const {
    auto it = combos_.find(name);
    return it == combos_.end() ? nullptr : it->second;
}

QLabel* HiddenSettingsPages::Label(const std::string& name) const {
    auto it = labels_.find(name);
    return it == labels_.end() ? nullptr : it->second;
}

// Can be called again: each combo is emptied and returns to its default selection.
void HiddenSettingsPages::Fill(const std::function<std::string(int)>& text) {
    for (const LabelSpec& l : Labels()) {
        const QString shown = plat::forms::Text(text(l.id));
        if (QLabel* label = Label(l.name))
            label->setText(shown);
        else
            (std::string(l.page) == "menu" ? MenuTabSheet : FaxTabSheet)->setWindowTitle(shown);
    }
    for (const ComboSpec& c : Combos()) {
        QComboBox* combo = combos_.at(c.name);
        // Clearing and refilling moves the current index and would call ZomCombxChange on
        // half-filled lists. The signals stay blocked to the end of this pass, and the one call
        // after the loop brings the range controls into line.
        QSignalBlocker quiet(combo);
        combo->clear();
        for (const Item& item : c.items) combo->addItem(plat::forms::Text(item.literal + (item.id ? text(item.id) : "")));
        // Has to follow the items, since an index beyond the list would select nothing.
        combo->setCurrentIndex(c.selected);
    }
    RangeEdt->setText("100");
    RangeLbl->setText("%");
    ZomCombxChange();
}

void HiddenSettingsPages::ZomCombxChange() {
    // Compares the position, not the text: item 1 is text 61182 in Combos(), so reordering that
    // list changes which choice shows the range controls.
    const bool range = combos_.at("ZomCombx")->currentIndex() == 1;
    for (QWidget* w : std::initializer_list<QWidget*>{RangeEdt, RangeLbl, RangeUpDown}) w->setVisible(range);
}

}  // namespace phonebook
