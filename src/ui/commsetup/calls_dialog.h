#pragma once

#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace scopera {

class TController;
class TNewCallDlg;

// "Połączenia": the phone book of modem connections, kept while the program runs. A double
// click chooses the entry to dial; the menu entry hands the chosen number to the link whatever
// the dialog's result.
class TCalsDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TCalsDlg(QWidget* parent = nullptr);
  ~TCalsDlg() override;

  // The menu entry "Połączenia...": the dialog, which starts with the link's number as its
  // chosen entry, then the chosen number set on the link, whether the dialog ended with OK or
  // not.
  void Execute(TController& controller);

  QString ChosenName() const { return chosenName_; }
  QString ChosenNumber() const { return chosenNumber_; }

  void BAddClick();
  void BEditClick();
  void LVCallsDblClick();
  void BOkClick();

  QTreeWidget* LVCalls;
  QPushButton* BAdd;
  QPushButton* BEdit;
  QPushButton* BOk;
  QPushButton* BCancel;
  TNewCallDlg* NewCallDlg;

 private:
  void SetImage(QTreeWidgetItem* item, bool chosen);
  void ChooseNumberInUse(const QString& number);
  // Abort or Ignore; true for Ignore.
  bool WarnAbortIgnore(const QString& text);

  QTreeWidgetItem* chosenItem_ = nullptr;
  QString chosenName_;
  QString chosenNumber_;
};

}  // namespace scopera
