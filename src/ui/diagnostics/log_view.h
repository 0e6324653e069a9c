#pragma once

#include <QColor>
#include <QTextEdit>

#include "link/link_views.h"

namespace scopera {

// 0x00BBGGRR, red in the low byte, as the link writes its colours.
QColor ColorOf(TColor colour);

// The read-only rich text of the diagnostic logs. Text always goes to the end, in its colour,
// without touching the operator's selection; the view follows the end unless the operator has
// scrolled up to read something.
class TLogView : public QTextEdit {
  Q_OBJECT

 public:
  explicit TLogView(QWidget* parent = nullptr);

  // CR LF (or LF) inside the text starts a new line.
  void Append(const QString& text, TColor colour);
  // Adds a line in the default colour, starting a new line first when the last one is not
  // finished.
  void AddLine(const QString& line);
  // Keeps at most `lines` finished lines; the oldest go first. 0: no limit.
  void SetMaxLines(int lines);

 private:
  bool follow_ = true;
};

}  // namespace scopera
