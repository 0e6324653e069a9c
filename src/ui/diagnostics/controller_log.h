#pragma once

#include <QString>
#include <QWidget>

#include "diagnostics/log_view.h"
#include "link/error_log_file.h"
#include "link/link_views.h"

namespace scopera {

// "Controler Log": time-outs, exception answers and faults of the link and the storage, kept
// across runs in Library/err.log. Created once at start-up; showing it only makes it visible,
// closing only hides it.
//
// A silent controller adds a time-out report on every poll, for as long as it stays silent, so
// neither the window nor the file may grow without end: the window keeps the newest lines, as
// the Ethernet log does, and the file keeps its own bounds.
class TFControllerLog : public QWidget, public TRichLog {
  Q_OBJECT

 public:
  // Five lines per time-out: the newest thousand time-outs.
  static constexpr int kMaxLines = 5000;
  static constexpr qint64 kMaxFileBytes = TErrorLogFile::kMaxFileBytes;

  // Shows the newest lines of err.log and opens the run with its "Session" line.
  explicit TFControllerLog(QWidget* parent = nullptr);

  void Append(const QString& text, TColor colour) override;
  static QString LogPath();

  TLogView* RELog;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // A text err.log refused is told once in the window, and again only after a write succeeded.
  void NoteWritten(bool written, const QString& reason);

  TErrorLogFile file_;
  bool writeFailed_ = false;
};

}  // namespace scopera
