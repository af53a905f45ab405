/*
 * Keeps the wanted state of a tray icon in Impl and passes it to QSystemTrayIcon, so the getters
 * answer even where there is no notification area. While cycling with a list set, a Timer calls
 * Step, which shows the list's images in turn in place of the plain icon.
 */
#include "forms/tray_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "forms/application.h"
#include "forms/image_list.h"
#include "forms/timer.h"

namespace plat::forms {

struct TrayIcon::Impl {
    QSystemTrayIcon tray;
    QIcon icon;
    std::string hint;
    bool visible = false;
    QMenu* menu = nullptr;
    std::function<void()> onClick;
    // Not owned: each step reads the list again, so it must live for as long as it is set here.
    const ImageList* list = nullptr;
    Timer cycle;
    bool cycling = false;
    int index = -1;

    // What the notification area shows now: the cycled image or the icon.
    QIcon Current() const {
        if (cycling && list != nullptr && index >= 0) return list->Icon(index);
        return icon;
    }
    void Send() {
        tray.setIcon(Current());
        tray.setToolTip(Text(hint));
        // Without a notification area (offscreen, no tray) only the state is kept.
        if (QSystemTrayIcon::isSystemTrayAvailable() && !Current().isNull()) tray.setVisible(visible);
    }
};

TrayIcon::TrayIcon() : impl_(std::make_unique<Impl>()) {
    impl_->cycle.SetInterval(200);
    impl_->cycle.SetHandler([this] { Step(); });
    QObject::connect(&impl_->tray, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the plain click; double and middle clicks and menu requests have reasons of
        // their own.
        if (reason == QSystemTrayIcon::Trigger) Click();
    });
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::SetIcon(const QIcon& icon) {
    impl_->icon = icon;
    impl_->Send();
}

void TrayIcon::SetHint(std::string_view ansiHint) {
    impl_->hint.assign(ansiHint);
    impl_->tray.setToolTip(Text(ansiHint));
}

std::string TrayIcon::Hint() const { return impl_->hint; }

void TrayIcon::SetVisible(bool visible) {
    impl_->visible = visible;
    impl_->Send();
}

bool TrayIcon::Visible() const { return impl_->visible; }

void TrayIcon::Refresh() { impl_->Send(); }

void TrayIcon::SetMenu(QMenu* menu) {
    impl_->menu = menu;
    impl_->tray.setContextMenu(menu);
}

QMenu* TrayIcon::Menu() const { return impl_->menu; }

void TrayIcon::SetClickHandler(std::function<void()> onClick) { impl_->onClick = std::move(onClick); }

void TrayIcon::Click() {
    // A copy, so the handler may replace itself while it runs.
    auto handler = impl_->onClick;
    if (handler) handler();
}

void TrayIcon::SetIconList(const ImageList* list) {
    impl_->list = list;
    // A new list starts at its first image. For an empty one the index is -1, and Current falls
    // back to the plain icon.
    impl_->index = list != nullptr && list->Count() > 0 ? 0 : -1;
    // The timer needs both a list and cycling; SetCycling makes the same test, so either may be
    // set first.
    impl_->cycle.SetEnabled(impl_->cycling && list != nullptr);
    impl_->Send();
}

void TrayIcon::SetCycleInterval(unsigned ms) { impl_->cycle.SetInterval(ms); }

unsigned TrayIcon::CycleInterval() const { return impl_->cycle.Interval(); }

void TrayIcon::SetCycling(bool on) {
    impl_->cycling = on;
    impl_->cycle.SetEnabled(on && impl_->list != nullptr);
    // Switching cycling off brings the plain icon back at once. The index is kept, so cycling
    // resumes from the same image.
    impl_->Send();
}

bool TrayIcon::Cycling() const { return impl_->cycling; }

int TrayIcon::CycleIndex() const { return impl_->list != nullptr ? impl_->index : -1; }

void TrayIcon::Step() {
    const ImageList* list = impl_->list;
    if (list == nullptr || list->Count() == 0) return;
    // With three images the index runs 0, 1, 2, 0. From -1, when images were added to an empty
    // list later, the first step gives 0.
    impl_->index = (impl_->index + 1) % list->Count();
    impl_->tray.setIcon(impl_->Current());
}

}  // namespace plat::forms
