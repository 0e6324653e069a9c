/*
 * Keeps a station state and turns it into a picture in the system tray, with a menu that calls
 * back to the owner. A one-second timer drives Tick, which picks the picture from the state last
 * stored. The menu, tooltip and state work without a tray; only the icon is left out.
 */
#include "tray_icon.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "kit/image_lists.h"

namespace scopera {

TTrayIcon::TTrayIcon(const TImageLists& images, QObject* parent)
    : QObject(parent), images_(images) {
  animation_.setInterval(1000);
  connect(&animation_, &QTimer::timeout, this, &TTrayIcon::Tick);
  // Built before the tray check below, because AddAction inserts into it even where no icon is
  // made.
  menu_ = std::make_unique<QMenu>();
  QAction* restore = menu_->addAction(QString::fromUtf8("Przywróć"), this, [this] {
    if (OnRestore) OnRestore();
  });
  menu_->setDefaultAction(restore);
  closeSeparator_ = menu_->addSeparator();
  menu_->addAction("Zamknij", this, [this] {
    if (OnClose) OnClose();
  });
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  icon_ = std::make_unique<QSystemTrayIcon>(QIcon(images_.Tray.value(0)));
  icon_->setContextMenu(menu_.get());
  connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::DoubleClick && OnRestore) OnRestore();
  });
  icon_->show();
}

// Defined here because unique_ptr needs the complete QMenu and QSystemTrayIcon to delete them.
TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::AddAction(QAction* action) {
  menu_->insertAction(closeSeparator_, action);
}

// Only stores the value; the picture follows at the next fifth tick.
void TTrayIcon::SetState(int state) { state_ = state; }

void TTrayIcon::SetToolTip(const QString& text) {
  toolTip_ = text;
  if (icon_) icon_->setToolTip(text);
}

// In the connected state the icon is steady; off-line and alarm flash their picture up for
// one second in five.
void TTrayIcon::Tick() {
  ++counter_;
  shown_ = counter_ % 5 == 0 ? state_ : 0;
  if (icon_) icon_->setIcon(QIcon(images_.Tray.value(shown_)));
}

}  // namespace scopera
