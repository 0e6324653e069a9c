#include "layout.h"

#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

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

void LoadLayout(TIniFile& cfg, QWidget* window) {
  const QString section = LayoutSection(window);
  if (cfg.SectionExists(section)) {
    const QRect rect(cfg.ReadInteger(section, "Left", 10), cfg.ReadInteger(section, "Top", 10),
                     cfg.ReadInteger(section, "Width", 250),
                     cfg.ReadInteger(section, "Height", 250));
    // The normal geometry first, so a maximised window restores to it.
    window->setGeometry(rect);
    switch (cfg.ReadInteger(section, "State", wsNormal)) {
      case wsMinimized:
        window->setWindowState(Qt::WindowMinimized);
        break;
      case wsMaximized:
        window->setWindowState(Qt::WindowMaximized);
        break;
      default:
        window->setWindowState(Qt::WindowNoState);
        break;
    }
  }
  auto* sub = qobject_cast<QMdiSubWindow*>(window);
  if (!sub || !sub->mdiArea()) return;
  QList<QMdiSubWindow*> frontFirst = sub->mdiArea()->subWindowList(QMdiArea::StackingOrder);
  std::reverse(frontFirst.begin(), frontFirst.end());
  if (frontFirst.size() < 2) return;
  for (int i = int(frontFirst.size()) - 2; i >= 0; --i) {
    QMdiSubWindow* other = frontFirst[i];
    if (other != sub && LayoutSection(other) == LayoutSection(sub))
      sub->move(other->x() + 20, other->y() + 20);
  }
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
