#pragma once

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;
class QPushButton;

namespace scopera {

class TOperatorPrompts;

// "Eksportuj zakres": the period to export, from and to, both included. OK is taken only for a
// period that begins before it ends.
class TPeriodDlg : public QDialog {
  Q_OBJECT

 public:
  TPeriodDlg(TOperatorPrompts& prompts, QWidget* parent = nullptr);

  void SetPeriod(const QDateTime& from, const QDateTime& to);
  QDateTime From() const;
  QDateTime To() const;
  void OkClick();

  QDateTimeEdit* DTPFrom;
  QDateTimeEdit* DTPTo;
  QPushButton* BOk;
  QPushButton* BCancel;

 private:
  TOperatorPrompts& prompts_;
};

}  // namespace scopera
