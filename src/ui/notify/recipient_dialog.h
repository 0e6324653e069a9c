#pragma once

#include <QDialog>
#include <QStringList>

#include "notify/notify_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace scopera {

// "Odbiorca": one recipient of the notifications: name, channel and its address, the bearer
// token and the plain-text form of a hook, the kinds of event and the groups of the tree
// covered (none ticked: every group).
class TRecipientDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TRecipientDlg(QWidget* parent = nullptr);

  // The groups of the tree, as paths ("Hala/Piętro 1"); groups the recipient names that the
  // tree no longer has stay listed.
  void SetRecipient(const TNotifyRecipient& recipient, const QStringList& groups);
  TNotifyRecipient Recipient() const;
  void OkClick();

  QLineEdit* ED_Name;
  QComboBox* CB_Channel;
  QLabel* L_Address;
  QLineEdit* ED_Address;
  QLabel* L_Token;
  QLineEdit* ED_Token;
  QCheckBox* CB_Plain;
  QCheckBox* CB_Alarm;
  QCheckBox* CB_Cleared;
  QCheckBox* CB_Silent;
  QCheckBox* CB_Link;
  QCheckBox* CB_Station;
  QListWidget* LB_Groups;
  QLabel* L_Problem;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

 private:
  void ChannelChanged();

  TNotifyRecipient base_;
};

}  // namespace scopera
