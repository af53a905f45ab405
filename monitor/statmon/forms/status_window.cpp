/*
 * Builds the status window from a table of controls and passes what the user does to two
 * callbacks. The constructor sizes each control from the template font and files it in controls_
 * under its id; the text, enable and click methods look it up there and do nothing for an unknown
 * id. Posted WM_COMMAND messages go through Click, so they end in the same callback as a mouse
 * click. The window never closes itself: the close box only reports to its owner.
 */
#include "status_window.h"

#include <QGroupBox>
#include <QImage>
#include <QPixmap>

#include <vector>

#include "forms/application.h"
#include "forms/dialog_units.h"
#include "statmon_resources.h"
#include "win/window.h"

namespace statmon {

namespace {

QString Q(const char16_t* text) {
    return text != nullptr ? QString::fromUtf16(text) : QString();
}

QPixmap PicturePixmap() {
    const plat::res::BitmapEntry& bitmap = PictureBitmap();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(bitmap.width) * bitmap.height);
    bitmap.paint(pixels.data(), bitmap.width, bitmap.height);
    // QImage only wraps the vector's memory, with rows of width * 4 bytes (48 pixels make 192).
    // The copy below gives the pixmap an image of its own, since the vector is gone on return.
    QImage image(reinterpret_cast<const uchar*>(pixels.data()), bitmap.width, bitmap.height, bitmap.width * 4,
                 QImage::Format_ARGB32);
    return QPixmap::fromImage(image.copy());
}

}  // namespace

StatusWindow::StatusWindow(std::function<void(int)> onCommand, std::function<void()> onCloseBox)
    : plat::forms::Form(kClassName), onCommand_(std::move(onCommand)), onCloseBox_(std::move(onCloseBox)) {
    const plat::res::DialogTemplate& t = GeneralTemplate();
    SetCaption(plat::forms::AnsiText(Q(t.caption)));
    // The font must be set before the dialog units are made from it, because every size and
    // position below is scaled by them.
    setFont(plat::forms::TemplateFont(Q(t.face), t.points));
    const plat::forms::DialogUnits du(font());
    setFixedSize(du.X(t.cx), du.Y(t.cy));
    // A pop-up with caption and system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    for (std::size_t i = 0; i < t.count; ++i) {
        const plat::res::ControlTemplate& c = t.controls[i];
        QWidget* w = nullptr;
        switch (c.kind) {
            case plat::res::ControlKind::Group:
                w = new QGroupBox(Q(c.text), this);
                break;
            case plat::res::ControlKind::Button: {
                auto* b = new QPushButton(Q(c.text), this);
                // Captured by value, as the click comes long after this pass of the loop has
                // ended.
                const int id = c.id;
                connect(b, &QPushButton::clicked, this, [this, id] {
                    if (onCommand_) onCommand_(id);
                });
                w = b;
                break;
            }
            default: {
                auto* l = new QLabel(Q(c.text), this);
                l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                l->setWordWrap(true);
                w = l;
                break;
            }
        }
        w->setGeometry(du.Rect(c.x, c.y, c.cx, c.cy));
        // Controls with id -1 cannot be told apart, so they stay out of the map; Qt still deletes
        // them with their parent.
        if (c.id != -1) controls_[c.id] = w;
    }
    picture_ = new QLabel(this);
    picture_->setPixmap(PicturePixmap());
    picture_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture_->setGeometry(du.Rect(kPicturePlace.x, kPicturePlace.y, kPicturePlace.cx, kPicturePlace.cy));
    controls_[IDC_PICTURE] = picture_;
}

bool StatusWindow::Has(int id) const { return controls_.count(id) != 0; }

QWidget* StatusWindow::Control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

std::string StatusWindow::Text(int id) const {
    QWidget* w = Control(id);
    // qobject_cast gives null for a null pointer, so an unknown id falls through all three casts
    // to the empty text.
    if (auto* l = qobject_cast<QLabel*>(w)) return plat::forms::AnsiText(l->text());
    if (auto* b = qobject_cast<QPushButton*>(w)) return plat::forms::AnsiText(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) return plat::forms::AnsiText(g->title());
    return {};
}

void StatusWindow::SetText(int id, const std::string& ansiText) {
    // Only labels take new text; for a button or a group box the call has no effect.
    if (auto* l = qobject_cast<QLabel*>(Control(id))) l->setText(plat::forms::Text(ansiText));
}

bool StatusWindow::Enabled(int id) const {
    QWidget* w = Control(id);
    return w != nullptr && w->isEnabled();
}

void StatusWindow::Enable(int id, bool on) {
    if (QWidget* w = Control(id)) w->setEnabled(on);
}

void StatusWindow::Click(int id) {
    // The enabled check keeps a posted command from getting past a disabled Continue button.
    if (auto* b = qobject_cast<QPushButton*>(Control(id)); b != nullptr && b->isEnabled()) b->click();
}

void StatusWindow::OnWindowMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND) return;
    // The low word holds the control id: 0x000000C9 is 201, Continue. The high word is ignored.
    const int id = static_cast<int>(wParam & 0xFFFFu);
    if (id == IDC_CONTINUE || id == IDC_DELETE) Click(id);
}

void StatusWindow::OnClose(plat::forms::CloseAction& action) {
    // The monitor's close routine takes the window down itself.
    action = plat::forms::CloseAction::None;
    // Called last, since the callback may hide this window and queue its deletion.
    if (onCloseBox_) onCloseBox_();
}

}  // namespace statmon
