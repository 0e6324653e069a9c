#include "alarm_history_window.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "alarms/alarm_log.h"
#include "platform/operator_prompts.h"

namespace scopera {

TFAlarmsHistory::TFAlarmsHistory(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8("Historia alarmów"));
  RE1 = new QPlainTextEdit(this);
  RE1->setReadOnly(true);
  RE1->setLineWrapMode(QPlainTextEdit::NoWrap);
  RE1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RE1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The log lines up its labels with tabs set every half inch, as the editors of the time did.
  RE1->setTabStopDistance(RE1->logicalDpiX() / 2.0);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(RE1);
  resize(862, 613);
}

void TFAlarmsHistory::SetLogText(const QString& text) {
  RE1->setPlainText(text);
}

bool ShowAlarmLog(QWidget* parent, TOperatorPrompts& prompts) {
  QString text, error;
  switch (TAlarmLog::ReadAlarmLog(&text, &error)) {
    case TAlarmLog::TLogRead::Missing:
      prompts.ShowWarning(QString::fromUtf8("Brakuje pliku z historią alarmów!"));
      return false;
    case TAlarmLog::TLogRead::Unreadable:
      prompts.ShowError(QString::fromUtf8("Nie można odczytać pliku z historią alarmów!\r\n") +
                        TAlarmLog::AlarmLogPath() + ": " + error);
      return false;
    case TAlarmLog::TLogRead::Read:
      break;
  }
  TFAlarmsHistory window(parent);
  window.SetLogText(text);
  window.exec();
  return true;
}

}  // namespace scopera
