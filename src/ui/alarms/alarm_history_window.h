#pragma once

#include <QDialog>

class QTabWidget;

namespace scopera {

class TIniFile;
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

  // False, with the reason, when the file is there but cannot be read. The columns are fitted
  // to the newest rows.
  bool OpenLog(const QString& path, QString* error = nullptr);
  // Lets the newest rows come in, for a while at most, and fits the columns to them.
  void WaitForFirstRows();
  // The size of a first opening: every column of the newest rows whole, within the screen.
  void FirstSize();

  QTabWidget* PCViews;
  TRecordView* Table;
  TRecordGrid* RE1;  // the text
  TRecordModel* TextModel;

 private:
  void ShowText();
  void FitColumns();

  QString path_;
  int widestSummary_ = 0;
};

// The handler of "Historia alarmów...": shows Alarm.log modally, or warns that there is none.
// True when the window was shown. The log is only read; the window's size and place are kept in
// `layouts` (Main.cfg), when given.
bool ShowAlarmLog(QWidget* parent, TOperatorPrompts& prompts, TIniFile* layouts = nullptr);

}  // namespace scopera
