// Dialogs from templates: the controls on Qt widgets, positioned in dialog
// units of the template's font, and the notifications a dialog procedure gets.
#include "forms/dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

#include "access_keys.h"
#include "forms/dialog_units.h"

namespace plat::forms {

using res::ControlKind;

namespace {

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }
// A null pointer gives a null QString, so a template text may be left unset; any other text must
// end in a zero.
QString Q(const char16_t* text) { return text == nullptr ? QString() : QString::fromUtf16(text); }
std::u16string U(const QString& text) { return text.toStdU16String(); }

// An owner-drawn button: shows its drawing, and a click is BN_CLICKED.
class OwnerDrawButton : public QWidget {
public:
    explicit OwnerDrawButton(QWidget* parent) : QWidget(parent) {}
    std::vector<DrawOp> ops;
    std::function<void()> onClick;

protected:
    // Drawn afresh from ops at each paint, by the same RenderDrawing that DialogCore::Rendering
    // uses, so both show the same picture.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, RenderDrawing(ops, width(), height()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the widget that took the press, wherever the pointer is by then;
        // the rect test drops a click that was dragged off the button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
    }
};

// An up-down control: two arrows that step its buddy edit within its range.
class UpDown : public QWidget {
public:
    explicit UpDown(QWidget* parent) : QWidget(parent) {
        up_ = new QToolButton(this);
        up_->setArrowType(Qt::UpArrow);
        down_ = new QToolButton(this);
        down_->setArrowType(Qt::DownArrow);
    }
    QToolButton* up_;
    QToolButton* down_;
    // Either end may be the larger one: Step and Position sort the two with min and max before
    // they clamp.
    int low = 0, high = 100;

protected:
    void resizeEvent(QResizeEvent*) override {
        up_->setGeometry(0, 0, width(), height() / 2);
        // The lower arrow takes the odd pixel: a height of 15 gives 7 above and 8 below.
        down_->setGeometry(0, height() / 2, width(), height() - height() / 2);
    }
};

}  // namespace

struct DialogCore::Impl {
    // One control of the template. kind decides which static_cast of widget is valid in the
    // methods below; the widget itself belongs to the dialog, its Qt parent. buddy is the id of
    // the edit that an up-down steps.
    struct Entry {
        ControlKind kind;
        QWidget* widget;
        int buddy = 0;
        QString previous;  // edits: the text before the last change, for Undo
        QString current;
    };
    // Filled by the constructor alone, so the Entry pointers Find hands out stay valid while the
    // dialog lives, also across nested notifications.
    std::map<int, Entry> controls;
    std::map<int, QButtonGroup*> radioGroups;
    std::vector<int> notifying;  // ids whose notification is being delivered

    Entry* Find(int id) {
        auto it = controls.find(id);
        return it == controls.end() ? nullptr : &it->second;
    }
    const Entry* Find(int id) const {
        auto it = controls.find(id);
        return it == controls.end() ? nullptr : &it->second;
    }
};

// Builds the widgets in template order without calling the dialog procedure: WM_INITDIALOG waits
// for Initialize, when every control exists. With no such template the dialog stays empty,
// template_ is null and Find has nothing to return for any id.
DialogCore::DialogCore(HMODULE module, UINT templateId, DLGPROC proc, LPARAM initParam, QWidget* parent)
    : QWidget(parent), impl_(std::make_unique<Impl>()), proc_(proc), initParam_(initParam) {
    template_ = res::FindDialog(module, templateId);
    if (template_ == nullptr) return;
    setFont(TemplateFont(Q(template_->face), template_->points));
    // Dialog units are measured from the dialog's font, so the template's font has to be set
    // first; the sizes and positions below all depend on it.
    const DialogUnits du(font());
    setFixedSize(du.X(template_->cx), du.Y(template_->cy));
    std::vector<QWidget*> groups;
    std::vector<QWidget*> order;     // every control, in tab order
    std::vector<QLabel*> keyLabels;  // static texts whose "&" marks an access key
    for (size_t i = 0; i < template_->count; ++i) {
        const res::ControlTemplate& t = template_->controls[i];
        const QString text = Q(t.text);
        QWidget* w = nullptr;
        Impl::Entry entry{t.kind, nullptr, t.buddy, {}, {}};
        switch (t.kind) {
            case ControlKind::Group: {
                auto* g = new QGroupBox(text, this);
                groups.push_back(g);
                w = g;
                break;
            }
            case ControlKind::Static: {
                auto* l = new QLabel(this);
                // Keeps a text such as "<b>" literal, where QLabel would otherwise detect rich
                // text.
                l->setTextFormat(Qt::PlainText);
                l->setText(text);
                l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                if ((t.style & SS_NOPREFIX) == 0) keyLabels.push_back(l);
                w = l;
                break;
            }
            case ControlKind::Radio: {
                auto* r = new QRadioButton(text, this);
                // Qt's autoExclusive would tie together all radio buttons of one parent, here the
                // whole dialog; the button groups tie only those with the same template group
                // number.
                r->setAutoExclusive(false);
                // The map yields a null pointer for a group number not met before. As this is a
                // reference, the group made for its first radio button is stored, and later ones
                // join it.
                QButtonGroup*& group = impl_->radioGroups[t.group];
                if (group == nullptr) {
                    group = new QButtonGroup(this);
                    group->setExclusive(true);
                }
                group->addButton(r);
                const int id = t.id;
                // clicked is not raised by setChecked, so a change made through SetChecked sends
                // the procedure no BN_CLICKED. The same holds for the check box below.
                connect(r, &QRadioButton::clicked, this, [this, id] { Notify(id, BN_CLICKED); });
                w = r;
                break;
            }
            case ControlKind::Check: {
                auto* c = new QCheckBox(text, this);
                const int id = t.id;
                connect(c, &QCheckBox::clicked, this, [this, id] { Notify(id, BN_CLICKED); });
                w = c;
                break;
            }
            case ControlKind::Button: {
                auto* b = new QPushButton(text, this);
                const int id = t.id;
                connect(b, &QPushButton::clicked, this, [this, id] { Notify(id, BN_CLICKED); });
                w = b;
                break;
            }
            case ControlKind::OwnerDraw: {
                auto* o = new OwnerDrawButton(this);
                const int id = t.id;
                o->onClick = [this, id] { Notify(id, BN_CLICKED); };
                w = o;
                break;
            }
            case ControlKind::Edit: {
                auto* e = new QLineEdit(text, this);
                const int id = t.id;
                // textEdited is raised by the user's typing, not by setText, so the procedure's
                // own SetText causes no notification. The undo pair moves before the
                // notifications, so a procedure may answer with Undo to refuse a character: after
                // "12" and then "12x", previous is "12" and Undo shows it again.
                connect(e, &QLineEdit::textEdited, this, [this, id](const QString& now) {
                    Impl::Entry* en = impl_->Find(id);
                    en->previous = en->current;
                    en->current = now;
                    Notify(id, EN_UPDATE);
                    Notify(id, EN_CHANGE);
                });
                connect(e, &QLineEdit::editingFinished, this, [this, id] { Notify(id, EN_KILLFOCUS); });
                // Gives the first change the template's text as the one Undo goes back to.
                entry.current = text;
                w = e;
                break;
            }
            case ControlKind::UpDown: {
                auto* u = new UpDown(this);
                const int id = t.id;
                connect(u->up_, &QToolButton::clicked, this, [this, id] { Step(id, 1); });
                connect(u->down_, &QToolButton::clicked, this, [this, id] { Step(id, -1); });
                w = u;
                break;
            }
            case ControlKind::DropList:
            case ControlKind::DropDown: {
                auto* c = new QComboBox(this);
                c->setEditable(t.kind == ControlKind::DropDown);
                const int id = t.id;
                // activated reports a choice made by the user, even of the item already selected;
                // the setCurrentIndex in Select does not raise it.
                connect(c, &QComboBox::activated, this, [this, id](int) { Notify(id, CBN_SELCHANGE); });
                if (c->lineEdit() != nullptr)
                    connect(c->lineEdit(), &QLineEdit::textEdited, this, [this, id] { Notify(id, CBN_EDITCHANGE); });
                w = c;
                break;
            }
            case ControlKind::SortedList: {
                auto* l = new QListWidget(this);
                l->setSortingEnabled(true);
                const int id = t.id;
                connect(l, &QListWidget::itemClicked, this, [this, id] { Notify(id, LBN_SELCHANGE); });
                w = l;
                break;
            }
            case ControlKind::HScroll: {
                auto* s = new QScrollBar(Qt::Horizontal, this);
                const int id = t.id;
                // actionTriggered tells the kind of move, which becomes the matching SB_ code of
                // WM_HSCROLL, and is raised before the bar's value changes.
                connect(s, &QScrollBar::actionTriggered, this, [this, s, id](int action) {
                    int code = SB_ENDSCROLL;
                    switch (action) {
                        case QAbstractSlider::SliderSingleStepSub: code = SB_LINELEFT; break;
                        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINERIGHT; break;
                        case QAbstractSlider::SliderPageStepSub: code = SB_PAGELEFT; break;
                        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGERIGHT; break;
                        case QAbstractSlider::SliderToMinimum: code = SB_LEFT; break;
                        case QAbstractSlider::SliderToMaximum: code = SB_RIGHT; break;
                        case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
                        default: return;
                    }
                    // sliderPosition already holds the place the move asks for, while value is
                    // still the old one. With value 20 and a page step of 10, a page to the right
                    // gives thumb 30, and the bar goes back to 20 until the procedure calls
                    // SetPosition.
                    const int thumb = s->sliderPosition();
                    // The dialog's code moves the bar, as on the system it was written for.
                    s->setSliderPosition(s->value());
                    Scroll(id, code, thumb);
                });
                w = s;
                break;
            }
        }
        w->setGeometry(du.Rect(t.x, t.y, t.cx, t.cy));
        w->setFont(font());
        entry.widget = w;
        order.push_back(w);
        // Controls with id -1 or 0xFFFF are shown and keep their place in the tab order, but
        // cannot be looked up. When an id repeats, emplace keeps the first control.
        if (t.id != -1 && t.id != 0xFFFF) impl_->controls.emplace(t.id, entry);
    }
    // Waits until the loop is done because the key's target may come later in the order than its
    // label.
    for (QLabel* l : keyLabels) ServeAccessKey(l, order);
    // In Qt a later sibling lies over earlier ones, so a group box listed after its controls would
    // cover them and take their mouse clicks.
    for (QWidget* g : groups) g->lower();
}

DialogCore::~DialogCore() {
    // The procedure lets go of what it keeps for the dialog while the controls still exist.
    if (initialized_) Send(WM_DESTROY, 0, 0);
}

// The handle is the object's own address and nothing checks it here, so it must come from a
// DialogCore that still lives.
DialogCore* DialogCore::FromHandle(HWND dialog) { return reinterpret_cast<DialogCore*>(dialog); }

QString DialogCore::Caption() const { return template_ != nullptr ? Q(template_->caption) : QString(); }

void DialogCore::Initialize() {
    if (initialized_) return;
    // Set before the send, so a procedure that gets back here while it handles WM_INITDIALOG does
    // not receive the message twice.
    initialized_ = true;
    Send(WM_INITDIALOG, 0, initParam_);
}

INT_PTR DialogCore::Send(UINT message, WPARAM wParam, LPARAM lParam) {
    if (proc_ == nullptr) return 0;
    // The answer to a notification is left in result_, apart from the return value; clearing it
    // keeps an earlier answer from passing for this one.
    if (message == WM_NOTIFY) result_ = 0;
    return proc_(Handle(), message, wParam, lParam);
}

void DialogCore::Notify(int id, int code) {
    // A notification the procedure's own change sets off while it handles the
    // same control's notification is not delivered again.
    auto& busy = impl_->notifying;
    // Id and code make one key: id 2 with code 5 is 131077. The code counts too, so a control's
    // EN_CHANGE still gets through while its EN_UPDATE is being handled.
    if (std::find(busy.begin(), busy.end(), id * 65536 + code) != busy.end()) return;
    busy.push_back(id * 65536 + code);
    Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)), 0);
    // Looked up again, as nested notifications may have grown the vector and moved its elements.
    busy.erase(std::find(busy.begin(), busy.end(), id * 65536 + code));
}

// Does from code what a mouse click does, so a disabled control ignores it. setChecked raises no
// clicked signal, which leaves the Notify at the end as the only BN_CLICKED; checking a radio
// button unchecks the others through its button group.
void DialogCore::Click(int id) {
    Impl::Entry* e = impl_->Find(id);
    if (e == nullptr || !e->widget->isEnabled()) return;
    if (e->kind == ControlKind::Radio) static_cast<QRadioButton*>(e->widget)->setChecked(true);
    if (e->kind == ControlKind::Check) {
        auto* c = static_cast<QCheckBox*>(e->widget);
        c->setChecked(!c->isChecked());
    }
    Notify(id, BN_CLICKED);
}

void DialogCore::Type(int id, const std::u16string& text) {
    Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return;
    if (e->kind == ControlKind::Edit) {
        auto* edit = static_cast<QLineEdit*>(e->widget);
        // Cut to the edit's limit first, so that the undo state equals what the field shows: with
        // a limit of 5, "abcdefg" is kept as "abcde".
        QString now = Q(text).left(edit->maxLength());
        e->previous = e->current;
        e->current = now;
        // setText does not raise textEdited, so the constructor's handler stays out of it and the
        // two notifications below are sent once.
        edit->setText(now);
        Notify(id, EN_UPDATE);
        Notify(id, EN_CHANGE);
    } else if (e->kind == ControlKind::DropDown) {
        static_cast<QComboBox*>(e->widget)->setEditText(Q(text));
        Notify(id, CBN_EDITCHANGE);
    }
}

void DialogCore::Choose(int id, int index) {
    Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return;
    Select(id, index);
    // Select only moves the selection; the notification a person's choice would cause has to be
    // sent here.
    Notify(id, e->kind == ControlKind::SortedList ? LBN_SELCHANGE : CBN_SELCHANGE);
}

void DialogCore::Scroll(int id, int code, int thumb) {
    if (impl_->Find(id) == nullptr) return;
    // The code travels in the low word and the thumb in the high word, so only 16 bits of the
    // thumb arrive. lParam carries the control id where the system passes a window handle.
    Send(WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(thumb)), id);
}

void DialogCore::Step(int id, int delta) {
    Impl::Entry* e = impl_->Find(id);
    if (e == nullptr || e->kind != ControlKind::UpDown) return;
    auto* u = static_cast<UpDown*>(e->widget);
    // An edit without a number counts as the lower end: with a range of 1 to 12 and an empty
    // buddy, a step of 1 gives 2. At the end of the range the same number is written and notified
    // again.
    const int next = std::clamp(Position(id) + delta, std::min(u->low, u->high), std::max(u->low, u->high));
    if (Impl::Entry* b = impl_->Find(e->buddy)) {
        SetNumber(e->buddy, next);
        (void)b;
        // SetNumber changes the text silently, so the edit's two notifications are sent here, in
        // the order typing gives them.
        Notify(e->buddy, EN_UPDATE);
        Notify(e->buddy, EN_CHANGE);
    }
}

void DialogCore::Leave(int id) {
    // Only the notification is sent; the keyboard focus stays where it is.
    if (impl_->Find(id) != nullptr) Notify(id, EN_KILLFOCUS);
}

QWidget* DialogCore::Control(int id) const {
    const Impl::Entry* e = impl_->Find(id);
    return e != nullptr ? e->widget : nullptr;
}

QImage DialogCore::Rendering(int id) const {
    const Impl::Entry* e = impl_->Find(id);
    if (e == nullptr || e->kind != ControlKind::OwnerDraw) return {};
    auto* o = static_cast<OwnerDrawButton*>(e->widget);
    return RenderDrawing(o->ops, o->width(), o->height());
}

bool DialogCore::Has(int id) const { return impl_->Find(id) != nullptr; }

void DialogCore::Enable(int id, bool on) {
    if (Impl::Entry* e = impl_->Find(id)) e->widget->setEnabled(on);
}

bool DialogCore::Enabled(int id) const {
    const Impl::Entry* e = impl_->Find(id);
    return e != nullptr && e->widget->isEnabled();
}

void DialogCore::Focus(int id) {
    if (Impl::Entry* e = impl_->Find(id)) e->widget->setFocus();
}

bool DialogCore::Checked(int id) const {
    const Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return false;
    // The cast succeeds for radio buttons, check boxes and push buttons; the other kinds answer
    // false.
    if (auto* b = qobject_cast<QAbstractButton*>(e->widget)) return b->isChecked();
    return false;
}

void DialogCore::SetChecked(int id, bool on) {
    Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return;
    if (auto* b = qobject_cast<QAbstractButton*>(e->widget)) b->setChecked(on);
}

std::u16string DialogCore::Text(int id) const {
    const Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return {};
    switch (e->kind) {
        case ControlKind::Edit: return U(static_cast<QLineEdit*>(e->widget)->text());
        case ControlKind::DropList:
        case ControlKind::DropDown: return U(static_cast<QComboBox*>(e->widget)->currentText());
        case ControlKind::Static: return U(static_cast<QLabel*>(e->widget)->text());
        case ControlKind::Group: return U(static_cast<QGroupBox*>(e->widget)->title());
        case ControlKind::Radio:
        case ControlKind::Check:
        case ControlKind::Button: return U(static_cast<QAbstractButton*>(e->widget)->text());
        case ControlKind::SortedList: {
            auto* l = static_cast<QListWidget*>(e->widget);
            // A list has no text of its own, so its current item stands for it, and no current
            // item gives an empty text.
            return l->currentItem() != nullptr ? U(l->currentItem()->text()) : std::u16string();
        }
        default: return {};
    }
}

void DialogCore::SetText(int id, const std::u16string& text) {
    Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return;
    switch (e->kind) {
        case ControlKind::Edit: {
            auto* edit = static_cast<QLineEdit*>(e->widget);
            // A change made by code is an undo step as well, though it sends no notification.
            e->previous = e->current;
            e->current = Q(text);
            edit->setText(e->current);
            break;
        }
        case ControlKind::DropDown: static_cast<QComboBox*>(e->widget)->setEditText(Q(text)); break;
        case ControlKind::Static: static_cast<QLabel*>(e->widget)->setText(Q(text)); break;
        case ControlKind::Group: static_cast<QGroupBox*>(e->widget)->setTitle(Q(text)); break;
        case ControlKind::Radio:
        case ControlKind::Check:
        case ControlKind::Button: static_cast<QAbstractButton*>(e->widget)->setText(Q(text)); break;
        default: break;
    }
}

void DialogCore::SetLimit(int id, int chars) {
    Impl::Entry* e = impl_->Find(id);
    if (e != nullptr && e->kind == ControlKind::Edit) static_cast<QLineEdit*>(e->widget)->setMaxLength(chars);
}

void DialogCore::Undo(int id) {
    Impl::Entry* e = impl_->Find(id);
    if (e == nullptr || e->kind != ControlKind::Edit) return;
    // One step is kept, and swapping makes a second Undo bring the change back: after "10" became
    // "12", Undo shows "10" and the next one "12" again.
    std::swap(e->previous, e->current);
    static_cast<QLineEdit*>(e->widget)->setText(e->current);
}

void DialogCore::SetRange(int id, int low, int high) {
    Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return;
    if (e->kind == ControlKind::UpDown) {
        auto* u = static_cast<UpDown*>(e->widget);
        u->low = low;
        u->high = high;
    } else if (e->kind == ControlKind::HScroll) {
        auto* s = static_cast<QScrollBar*>(e->widget);
        s->setRange(low, high);
        // The distance of a page move, which also decides the thumb value reported with
        // SB_PAGELEFT and SB_PAGERIGHT.
        s->setPageStep(10);
    }
}

int DialogCore::Position(int id) const {
    const Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return 0;
    if (e->kind == ControlKind::HScroll) return static_cast<QScrollBar*>(e->widget)->value();
    if (e->kind == ControlKind::UpDown) {
        auto* u = static_cast<UpDown*>(e->widget);
        bool ok = false;
        // An up-down stores no position: the number in its buddy's text is the position, read anew
        // each time and held within the range. With a range of 1 to 9, a typed "12" reads as 9.
        const int n = Number(e->buddy, &ok);
        if (!ok) return std::min(u->low, u->high);
        return std::clamp(n, std::min(u->low, u->high), std::max(u->low, u->high));
    }
    return 0;
}

void DialogCore::SetPosition(int id, int pos) {
    Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return;
    if (e->kind == ControlKind::HScroll) static_cast<QScrollBar*>(e->widget)->setValue(pos);
    // Writes the buddy's text, the place Position reads from; no notification goes out.
    if (e->kind == ControlKind::UpDown) SetNumber(e->buddy, pos);
}

int DialogCore::Add(int id, const std::u16string& text, std::intptr_t data) {
    Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return -1;
    if (e->kind == ControlKind::DropList || e->kind == ControlKind::DropDown) {
        auto* c = static_cast<QComboBox*>(e->widget);
        // QComboBox selects the first item put into an empty box, and setting the index rewrites
        // the edit line, so both are saved before the insert.
        const QString keep = c->currentText();
        const int selected = c->currentIndex();
        c->addItem(Q(text), QVariant::fromValue<qlonglong>(data));
        // Adding never changes what the box shows (the first item is not auto-selected).
        c->setCurrentIndex(selected);
        if (c->isEditable()) c->setEditText(keep);
        return c->count() - 1;
    }
    if (e->kind == ControlKind::SortedList) {
        auto* l = static_cast<QListWidget*>(e->widget);
        auto* item = new QListWidgetItem(Q(text));
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(data));
        l->addItem(item);
        // The list sorts on insertion, so the row is asked for afterwards: adding "c" to "b" and
        // "d" gives 1. Indexes handed out earlier may have shifted by then.
        return l->row(item);
    }
    return -1;
}

void DialogCore::Remove(int id, int index) {
    Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return;
    if (auto* c = qobject_cast<QComboBox*>(e->widget)) c->removeItem(index);
    // takeItem passes ownership to the caller, hence the delete; for a row outside the list it
    // returns null, which delete accepts.
    if (auto* l = qobject_cast<QListWidget*>(e->widget)) delete l->takeItem(index);
}

void DialogCore::Clear(int id) {
    Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return;
    if (auto* c = qobject_cast<QComboBox*>(e->widget)) c->clear();
    if (auto* l = qobject_cast<QListWidget*>(e->widget)) l->clear();
}

int DialogCore::Count(int id) const {
    const Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return 0;
    if (auto* c = qobject_cast<QComboBox*>(e->widget)) return c->count();
    if (auto* l = qobject_cast<QListWidget*>(e->widget)) return l->count();
    return 0;
}

int DialogCore::Selected(int id) const {
    const Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return -1;
    if (auto* c = qobject_cast<QComboBox*>(e->widget)) return c->currentIndex();
    if (auto* l = qobject_cast<QListWidget*>(e->widget)) return l->currentRow();
    return -1;
}

void DialogCore::Select(int id, int index) {
    Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return;
    // An index past the end leaves the box with nothing selected, as -1 does.
    if (auto* c = qobject_cast<QComboBox*>(e->widget)) c->setCurrentIndex(index < c->count() ? index : -1);
    if (auto* l = qobject_cast<QListWidget*>(e->widget)) l->setCurrentRow(index);
}

// Gives back the value stored by Add. -1 also stands for an unknown id, a control without items
// and an index out of range, so a stored -1 cannot be told from these.
std::intptr_t DialogCore::Data(int id, int index) const {
    const Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return -1;
    if (auto* c = qobject_cast<QComboBox*>(e->widget))
        return index >= 0 && index < c->count() ? c->itemData(index).toLongLong() : -1;
    if (auto* l = qobject_cast<QListWidget*>(e->widget))
        return index >= 0 && index < l->count() ? l->item(index)->data(Qt::UserRole).toLongLong() : -1;
    return -1;
}

std::u16string DialogCore::ItemText(int id, int index) const {
    const Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return {};
    if (auto* c = qobject_cast<QComboBox*>(e->widget)) return U(c->itemText(index));
    if (auto* l = qobject_cast<QListWidget*>(e->widget))
        return index >= 0 && index < l->count() ? U(l->item(index)->text()) : std::u16string();
    return {};
}

void DialogCore::SetDrawing(int id, std::vector<DrawOp> ops) {
    Impl::Entry* e = impl_->Find(id);
    if (e == nullptr || e->kind != ControlKind::OwnerDraw) return;
    auto* o = static_cast<OwnerDrawButton*>(e->widget);
    o->ops = std::move(ops);
    // Schedules a repaint; the new drawing appears when the event loop gets to it, while Rendering
    // shows it at once.
    o->update();
}

// The control's area in pixels with its own top left corner as origin, the coordinates the drawing
// operations use; an unknown id gives a default DrawRect.
DrawRect DialogCore::Size(int id) const {
    const Impl::Entry* e = impl_->Find(id);
    if (e == nullptr) return {};
    return {0, 0, e->widget->width(), e->widget->height()};
}

// Makes the image by running the resource's paint function on a pixel buffer. A null image means
// there is no such bitmap, no paint function or no area, and callers test for it with isNull.
QImage LoadBitmapImage(HMODULE module, UINT id) {
    const res::BitmapEntry* entry = res::FindBitmap(module, id);
    if (entry == nullptr || entry->paint == nullptr || entry->width <= 0 || entry->height <= 0) return {};
    QImage image(entry->width, entry->height, QImage::Format_ARGB32);
    // Starts as opaque white, so pixels the paint function leaves alone stay white. Rows follow
    // each other without gaps, width values to a row.
    std::vector<std::uint32_t> pixels(static_cast<size_t>(entry->width) * entry->height, 0xFFFFFFFFu);
    entry->paint(pixels.data(), entry->width, entry->height);
    // Copied line by line because the image decides itself where each of its lines starts.
    for (int y = 0; y < entry->height; ++y)
        std::copy_n(pixels.data() + static_cast<size_t>(y) * entry->width, entry->width,
                    reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
    return image;
}

namespace {

void DrawTurnedText(QPainter& painter, const DrawOp& op) {
    QFont font(Q(op.face));
    font.setPixelSize(op.fontHeight);
    font.setBold(op.bold);
    font.setItalic(op.italic);
    font.setStyleStrategy(QFont::NoAntialias);
    painter.save();
    // Set before the translation and rotation, so the clip rectangle stays upright in the
    // coordinates of the whole drawing.
    painter.setClipRect(QRect(op.clip.x, op.clip.y, op.clip.width, op.clip.height));
    painter.setFont(font);
    painter.setPen(QColor::fromRgb(op.color));
    painter.translate(op.dest.x, op.dest.y);
    // escapement counts tenths of a degree counterclockwise while Qt turns clockwise, hence the
    // sign: 900 becomes -90, and the text runs upwards.
    painter.rotate(-op.escapement / 10.0);
    // dest gives the top left corner of the text, but Qt places the baseline, so the text moves
    // down by the font's ascent.
    painter.drawText(QPointF(0, QFontMetricsF(font).ascent()), Q(op.text));
    painter.restore();
}

}  // namespace

// Carries out the operations in order on a white ground, later ones over earlier ones. The painter
// keeps its state between operations, so each sets the composition mode it needs before it draws.
QImage RenderDrawing(const std::vector<DrawOp>& ops, int width, int height) {
    // At least one pixel each way, because a painter cannot work on an image without area.
    QImage image(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const DrawOp& op : ops) {
        const QRect dest(op.dest.x, op.dest.y, op.dest.width, op.dest.height);
        switch (op.kind) {
            case DrawOp::Kind::Fill:
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                painter.fillRect(dest, QColor::fromRgb(op.color));
                break;
            case DrawOp::Kind::Bitmap: {
                QImage bitmap = LoadBitmapImage(op.module, op.bitmap).convertToFormat(QImage::Format_RGB32);
                if (bitmap.isNull()) break;
                QRect source(op.source.x, op.source.y, op.source.width, op.source.height);
                // A source rectangle without width or height stands for the whole bitmap.
                if (source.isEmpty()) source = bitmap.rect();
                // Other raster operations copy plainly. SRCAND followed by SRCINVERT draws a
                // masked picture: where the mask is white, ground 336699 stays 336699 and a black
                // picture pixel leaves it so; where the mask is black, the ground becomes 0 and
                // picture pixel FF0000 comes out as FF0000.
                QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
                if (op.rop == SRCAND) mode = QPainter::RasterOp_SourceAndDestination;
                if (op.rop == SRCINVERT) mode = QPainter::RasterOp_SourceXorDestination;
                // The part is cut out before scaling, so pixels beside it cannot bleed in.
                // FastTransformation repeats pixels without blending: 16 x 16 on 32 x 32 turns
                // each pixel into a 2 x 2 block.
                if (dest.size() != source.size())
                    bitmap = bitmap.copy(source).scaled(dest.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
                else
                    bitmap = bitmap.copy(source);
                painter.setCompositionMode(mode);
                painter.drawImage(dest.topLeft(), bitmap);
                break;
            }
            case DrawOp::Kind::Text: {
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                // A height asks for the operation's own font and angle, drawn from the corner of
                // dest; without one the painter's font is used, centred vertically in dest.
                if (op.fontHeight > 0) {
                    DrawTurnedText(painter, op);
                    break;
                }
                QFont font = painter.font();
                // Set in both directions, since the font comes from the painter and may still
                // carry the underline of an earlier text.
                font.setUnderline(op.underline);
                painter.setFont(font);
                painter.setPen(QColor::fromRgb(op.color));
                painter.drawText(dest, Qt::AlignLeft | Qt::AlignVCenter, Q(op.text));
                break;
            }
        }
    }
    return image;
}

Controls* DialogControls(HWND dialog) { return dialog != nullptr ? DialogCore::FromHandle(dialog) : nullptr; }

// For use while the procedure handles a WM_NOTIFY: Send clears the result just before the call, so
// a value set earlier would be lost.
void SetDialogResult(HWND dialog, LRESULT result) {
    if (dialog != nullptr) DialogCore::FromHandle(dialog)->SetResult(result);
}

}  // namespace plat::forms
