#include "log_view.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace scopera {

QColor ColorOf(TColor colour) {
  return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

TLogView::TLogView(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // A log that runs for weeks must not keep an undo step per line.
  document()->setUndoRedoEnabled(false);
  QScrollBar* bar = verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this,
          [this, bar](int value) { follow_ = value == bar->maximum(); });
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
    if (follow_) bar->setValue(maximum);
  });
}

void TLogView::Append(const QString& text, TColor colour) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  format.setForeground(ColorOf(colour));
  cursor.insertText(text, format);
}

void TLogView::AddLine(const QString& line) {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  if (!cursor.block().text().isEmpty()) cursor.insertBlock();
  cursor.insertText(line + '\n', QTextCharFormat());
}

void TLogView::SetMaxLines(int lines) {
  // The block after the last CR LF is empty and is not a line of its own.
  document()->setMaximumBlockCount(lines > 0 ? lines + 1 : 0);
}

}  // namespace scopera
