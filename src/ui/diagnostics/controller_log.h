#pragma once

#include <QString>
#include <QWidget>

#include "diagnostics/log_view.h"
#include "link/link_views.h"

namespace scopera {

// "Controler Log": time-outs, exception answers and faults of the link and the storage, kept
// across runs in Library/err.log. Created once at start-up; showing it only makes it visible,
// closing hides it and writes the file.
class TFControllerLog : public QWidget, public TRichLog {
  Q_OBJECT

 public:
  // Loads err.log when there is one and opens the run with its "Session" line.
  explicit TFControllerLog(QWidget* parent = nullptr);
  // Writes what closing has not written yet, so the run's lines survive a shutdown that only
  // destroys the window.
  ~TFControllerLog() override;

  void Append(const QString& text, TColor colour) override;
  // The whole text as plain lines (code page 1250, CR LF), replacing err.log.
  bool SaveLog();
  static QString LogPath();

  TLogView* RELog;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QString path_;
  bool unsaved_ = false;
};

}  // namespace scopera
