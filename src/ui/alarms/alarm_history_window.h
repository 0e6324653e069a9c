#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace scopera {

class TOperatorPrompts;

// "Historia alarmów": the text of Alarm.log, read-only, as it stands in the file.
class TFAlarmsHistory : public QDialog {
  Q_OBJECT

 public:
  explicit TFAlarmsHistory(QWidget* parent = nullptr);

  void SetLogText(const QString& text);

  QPlainTextEdit* RE1;
};

// The handler of "Historia alarmów...": shows Alarm.log modally, or warns that there is none.
// True when the window was shown. The file is only read: nothing is written when it closes.
bool ShowAlarmLog(QWidget* parent, TOperatorPrompts& prompts);

}  // namespace scopera
