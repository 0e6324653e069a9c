#pragma once

#include <QWidget>

#include "diagnostics/log_view.h"
#include "link/link_views.h"

class QAction;
class QMenu;

namespace scopera {

// "Ethernet Log": what the gateway client and the controller's gateway side do. Created once
// at start-up and hidden; the client writes into it whether it is shown or not.
class TFEthLog : public QWidget, public TEthLog {
  Q_OBJECT

 public:
  // An idle gateway connection adds a "NOP" line every second, so an unbounded log would grow
  // by some 86400 lines a day for as long as the station runs. The log keeps the newest 5000
  // lines (well over an hour of idle traffic, minutes of busy traffic); older ones are dropped.
  static constexpr int kMaxLines = 5000;

  explicit TFEthLog(QWidget* parent = nullptr);

  bool IsVisible() const override;
  void AppendLine(const QString& text, TColor colour) override;
  void LogClient(int code, const QString& text) override;

  // The debug timer's caption: "ETH Client : Aktywny" while the gateway client is connected.
  void SetClientActive(bool connected);
  // The context menu's "Clear".
  void Clear();

  TLogView* RE1;
  QMenu* PopupMenu1;
  QAction* Clear1;
};

}  // namespace scopera
