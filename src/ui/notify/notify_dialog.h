#pragma once

#include <QDialog>
#include <QStringList>

#include "notify/notify_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace scopera {

class TNotifyProbe;
class TRecipientDlg;

// "Powiadomienia": who gets the station's alarms and how: the recipients with their channel,
// kinds of event and groups; the mail server; the GSM modem; the station's name in the messages.
// "Testuj" sends a test message to the chosen recipient with what is filled in, off the window's
// thread, and shows the server's or the modem's answer in plain words.
class TNotifyDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TNotifyDlg(QWidget* parent = nullptr);
  ~TNotifyDlg() override;

  // `groups`: the groups of the device tree, for the recipients' choice.
  void SetSettings(const TNotifySettings& settings, const QStringList& groups);
  TNotifySettings Settings() const;
  // The device path of the bus's serial port, which the modem must not share; empty over the
  // gateway.
  QString BusDevice;

  void AddClick();
  void EditClick();
  void DeleteClick();
  void TestClick();
  void OkClick();
  bool Testing() const;
  TRecipientDlg& RecipientDialog() { return *recipientDialog_; }

  QCheckBox* CB_Enabled;
  QLineEdit* ED_Station;
  QSpinBox* SE_Silent;
  QTreeWidget* LV_Recipients;
  QPushButton* B_Add;
  QPushButton* B_Edit;
  QPushButton* B_Delete;
  QPushButton* B_Test;
  QLineEdit* ED_SmtpHost;
  QSpinBox* SE_SmtpPort;
  QComboBox* CB_Security;
  QLineEdit* ED_SmtpUser;
  QLineEdit* ED_SmtpPassword;
  QLineEdit* ED_SmtpFrom;
  QLabel* L_PlainWarning;
  QComboBox* CB_ModemPort;
  QComboBox* CB_ModemBaud;
  QLineEdit* ED_Pin;
  QLineEdit* ED_CaFile;
  QPushButton* B_CaFile;
  QLabel* L_TestResult;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 private:
  void ShowRecipients();
  void SecurityChanged(int index);
  void UpdateWarning();
  void ShowResult(bool ok, const QString& answer, const QString& plain);
  int SelectedRow() const;
  // The first field that keeps the settings from working, with why; none: empty text.
  QString Invalid(QWidget** field) const;

  TNotifySettings base_;  // what the dialog does not show travels through unchanged
  std::vector<TNotifyRecipient> recipients_;
  QStringList groups_;
  TNotifyProbe* probe_;
  TRecipientDlg* recipientDialog_;
};

}  // namespace scopera
