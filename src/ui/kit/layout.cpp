#include "layout.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "platform/ini_file.h"

namespace scopera {

namespace {
enum TWindowState { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

TWindowState StateOf(Qt::WindowStates states) {
  if (states & Qt::WindowMinimized) return wsMinimized;
  if (states & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

const QWidget* Content(const QWidget* window) {
  if (auto* sub = qobject_cast<const QMdiSubWindow*>(window))
    return sub->widget() ? sub->widget() : window;
  return window;
}
}  // namespace

QString LayoutSection(const QWidget* window) {
  return Content(window)->objectName();
}

namespace {
// All four keys, or no geometry at all: a missing key would give a window of the defaults'
// 250 x 250 that the operator never had.
bool ReadGeometry(const TIniFile& cfg, const QString& section, QRect* rect) {
  for (const char* key : {"Width", "Height", "Top", "Left"})
    if (!cfg.ValueExists(section, key)) return false;
  *rect = QRect(cfg.ReadInteger(section, "Left", 10), cfg.ReadInteger(section, "Top", 10),
                cfg.ReadInteger(section, "Width", 250), cfg.ReadInteger(section, "Height", 250));
  return rect->width() > 0 && rect->height() > 0;
}

// The room the window manager's frame takes above a window: the window's own once it has been
// shown, else a title bar of the style's.
int TitleAllowance(const QWidget* window) {
  const int own = window->geometry().top() - window->frameGeometry().top();
  if (own > 0) return own;
  return window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
}

// A window's stored place on the screens attached now: on the screen it lies most on, moved so
// that all of it and its title bar are on that screen. Null when it lies on no screen or is
// larger than the screen: a place stored with other screens.
QRect OnScreens(const QRect& rect, const QWidget* window) {
  const QScreen* best = nullptr;
  qint64 bestArea = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect shared = screen->availableGeometry().intersected(rect);
    const qint64 area = qint64(shared.width()) * shared.height();
    if (area > bestArea) {
      best = screen;
      bestArea = area;
    }
  }
  if (!best) return QRect();
  QRect room = best->availableGeometry();
  room.setTop(room.top() + TitleAllowance(window));
  if (rect.width() > room.width() || rect.height() > room.height()) return QRect();
  QRect placed = rect;
  placed.moveLeft(std::clamp(rect.left(), room.left(), room.right() - rect.width() + 1));
  placed.moveTop(std::clamp(rect.top(), room.top(), room.bottom() - rect.height() + 1));
  return placed;
}

// A child window's stored place inside the main window, as far as the screen reaches: a place
// stored on a larger screen, or above or left of the area, comes back to where its title bar
// can be reached. Its size stays; the area scrolls to what does not fit.
QPoint InArea(const QRect& rect, const QMdiSubWindow* sub) {
  const QWidget* viewport = sub->mdiArea()->viewport();
  QSize room = viewport->size();
  if (const QScreen* screen = viewport->screen())
    room = room.expandedTo(screen->availableGeometry().size());
  return QPoint(std::clamp(rect.left(), 0, std::max(room.width() - rect.width(), 0)),
                std::clamp(rect.top(), 0, std::max(room.height() - rect.height(), 0)));
}
}  // namespace

bool LoadLayout(TIniFile& cfg, QWidget* window) {
  const QString section = LayoutSection(window);
  auto* sub = qobject_cast<QMdiSubWindow*>(window);
  bool placed = false;
  if (cfg.SectionExists(section)) {
    QRect rect;
    if (ReadGeometry(cfg, section, &rect)) {
      if (sub && sub->mdiArea()) {
        rect.moveTopLeft(InArea(rect, sub));
        placed = true;
      } else if (!sub) {
        rect = OnScreens(rect, window);
        placed = !rect.isNull();
      } else {
        placed = true;
      }
    }
    // The normal geometry first, so a maximised window restores to it.
    if (placed) window->setGeometry(rect);
    switch (cfg.ReadInteger(section, "State", wsNormal)) {
      case wsMinimized:
        window->setWindowState(Qt::WindowMinimized);
        break;
      case wsMaximized:
        window->setWindowState(Qt::WindowMaximized);
        break;
      default:
        // Only a window that is not normal is made so: a child window told so anew would
        // give up the geometry just set for the one it had before.
        if (window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
          window->setWindowState(Qt::WindowNoState);
        break;
    }
  }
  if (!sub || !sub->mdiArea()) return placed;
  QList<QMdiSubWindow*> frontFirst = sub->mdiArea()->subWindowList(QMdiArea::StackingOrder);
  std::reverse(frontFirst.begin(), frontFirst.end());
  if (frontFirst.size() < 2) return placed;
  for (int i = int(frontFirst.size()) - 2; i >= 0; --i) {
    QMdiSubWindow* other = frontFirst[i];
    if (other != sub && LayoutSection(other) == LayoutSection(sub))
      sub->move(other->x() + 20, other->y() + 20);
  }
  return placed;
}

void PlaceCentred(QWidget* window) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect room = screen->availableGeometry();
  room.setTop(room.top() + TitleAllowance(window));
  const QSize size = window->size().boundedTo(room.size());
  window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, room));
}

void SaveLayout(TIniFile& cfg, QWidget* window) {
  if (window) SaveLayout(cfg, window, window->windowState());
}

void SaveLayout(TIniFile& cfg, QWidget* window, Qt::WindowStates states) {
  if (!window) return;
  const QString section = LayoutSection(window);
  const TWindowState state = StateOf(states);
  const TIniFile::Batch batch(cfg);
  cfg.WriteInteger(section, "State", state);
  if (state != wsNormal) return;
  const QRect rect = window->geometry();
  cfg.WriteInteger(section, "Width", rect.width());
  cfg.WriteInteger(section, "Height", rect.height());
  cfg.WriteInteger(section, "Top", rect.top());
  cfg.WriteInteger(section, "Left", rect.left());
}

namespace {
class TLayoutKeeper : public QObject {
 public:
  TLayoutKeeper(TIniFile& cfg, QWidget* window) : QObject(window), cfg_(cfg) {
    window->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) SaveLayout(cfg_, static_cast<QWidget*>(watched));
    return false;
  }

 private:
  TIniFile& cfg_;
};
}  // namespace

void SaveLayoutOnClose(TIniFile& cfg, QWidget* window) {
  new TLayoutKeeper(cfg, window);
}

}  // namespace scopera
