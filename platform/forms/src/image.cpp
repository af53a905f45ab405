/*
 * A label that shows a pixmap and turns Qt's mouse events into plain callbacks. The mouse
 * overrides run the matching handler and then pass the event on to QLabel, while a context menu
 * request is consumed here when a popup menu is set.
 */
#include "forms/image.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace plat::forms {

Image::Image(QWidget* parent) : QLabel(parent) { setAlignment(Qt::AlignLeft | Qt::AlignTop); }

void Image::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    if (picture.isNull())
        clear();
    else
        setPixmap(picture);
}

void Image::SetStretch(bool on) { setScaledContents(on); }

void Image::SetHandCursor(bool on) {
    if (on)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void Image::SetMouseMoveHandler(std::function<void()> handler) {
    onMouseMove_ = std::move(handler);
    // Without tracking, Qt reports moves only while a button is held down.
    setMouseTracking(static_cast<bool>(onMouseMove_));
}

void Image::Click() {
    if (onClick_) onClick_();
}

void Image::MouseMove() {
    if (onMouseMove_) onMouseMove_();
}

void Image::mouseReleaseEvent(QMouseEvent* event) {
    // A button pressed on the label but released outside it is no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
    QLabel::mouseReleaseEvent(event);
}

void Image::mouseMoveEvent(QMouseEvent* event) {
    MouseMove();
    QLabel::mouseMoveEvent(event);
}

void Image::contextMenuEvent(QContextMenuEvent* event) {
    if (popup_) {
        popup_->popup(event->globalPos());
        event->accept();
        return;
    }
    QLabel::contextMenuEvent(event);
}

}  // namespace plat::forms
