#pragma once

#include <QDialog>

class QTabWidget;

namespace scopera {

class TOperatorPrompts;
class TRecordGrid;
class TRecordModel;
class TRecordView;

// "Historia alarmów": Alarm.log as a table ("Tabela": a row per block, newest first, the
// unanswered polls of a silent device folded into one row, with filters) and as the text it is
// ("Tekst": line by line, in a fixed-width font). Both read the file from its end as they are
// shown, so a log of any size opens at once; records written meanwhile appear.
class TFAlarmsHistory : public QDialog {
  Q_OBJECT

 public:
  explicit TFAlarmsHistory(QWidget* parent = nullptr);
  ~TFAlarmsHistory() override;

  // False, with the reason, when the file is there but cannot be read.
  bool OpenLog(const QString& path, QString* error = nullptr);

  QTabWidget* PCViews;
  TRecordView* Table;
  TRecordGrid* RE1;  // the text
  TRecordModel* TextModel;

 private:
  void ShowText();

  QString path_;
};

// The handler of "Historia alarmów...": shows Alarm.log modally, or warns that there is none.
// True when the window was shown. The file is only read: nothing is written when it closes.
bool ShowAlarmLog(QWidget* parent, TOperatorPrompts& prompts);

}  // namespace scopera
