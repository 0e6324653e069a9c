#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace scopera {

class TImageLists;

// The tray icon: a state (0 connected, 1 off-line, 2 starting, 3 alarm) whose picture flashes
// up one second in five, a tooltip, and the menu "Przywróć" / "Zamknij". Where the desktop has
// no tray the state is kept all the same and nothing is shown.
class TTrayIcon : public QObject {
  Q_OBJECT

 public:
  enum TState { tsConnected = 0, tsOffline = 1, tsStarting = 2, tsAlarm = 3 };

  explicit TTrayIcon(const TImageLists& images, QObject* parent = nullptr);
  ~TTrayIcon() override;

  // False where the desktop has no tray (and under Xvfb or offscreen).
  bool Available() const { return icon_ != nullptr; }
  void SetState(int state);
  int State() const { return state_; }
  void SetToolTip(const QString& text);
  QString ToolTip() const { return toolTip_; }
  // Every 1000 ms from start-up on.
  void StartAnimation() { animation_.start(); }
  void Tick();
  int ShownImage() const { return shown_; }

  // The tray's menu: "Przywróć", the entries given here, "Zamknij". It exists without a tray
  // too, so that its entries can be looked at.
  QMenu* Menu() const { return menu_.get(); }
  // Above "Zamknij", after the entries given before.
  void AddAction(QAction* action);

  std::function<void()> OnRestore;
  std::function<void()> OnClose;

 private:
  const TImageLists& images_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::unique_ptr<QMenu> menu_;
  QAction* closeSeparator_ = nullptr;
  QTimer animation_;
  int state_ = tsStarting;
  int counter_ = 0;
  int shown_ = 0;
  QString toolTip_;
};

}  // namespace scopera
