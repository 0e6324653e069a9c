/*
 * Edits a single recipient: SetRecipient spreads it over the fields, Recipient() gathers them into
 * a new value. A copy of the recipient given is kept in between, so that what has no field passes
 * through unchanged. The chosen channel decides how the address is labelled and which hook fields
 * are visible. Accepting is possible only once the gathered value passes the checks in OkClick.
 */
#include "notify/recipient_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "kit/dialog_buttons.h"

namespace scopera {

TRecipientDlg::TRecipientDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TRecipientDlg");
  setWindowTitle("Odbiorca");
  auto* fields = new QFormLayout;
  ED_Name = new QLineEdit(this);
  ED_Name->setPlaceholderText(QString::fromUtf8("np. Dyżur techniczny"));
  ED_Name->setMinimumWidth(fontMetrics().averageCharWidth() * 44);
  fields->addRow("Nazwa:", ED_Name);
  CB_Channel = new QComboBox(this);
  // The index is cast to TChannelKind and back, so the items must stay in the order of that enum.
  CB_Channel->addItems({"E-mail", "SMS (modem GSM)", QString::fromUtf8("Web hook (HTTP)")});
  fields->addRow(QString::fromUtf8("Kanał:"), CB_Channel);
  L_Address = new QLabel(this);
  ED_Address = new QLineEdit(this);
  fields->addRow(L_Address, ED_Address);
  L_Token = new QLabel("Token:", this);
  ED_Token = new QLineEdit(this);
  ED_Token->setEchoMode(QLineEdit::Password);
  ED_Token->setPlaceholderText(QString::fromUtf8("brak (opcjonalny token Bearer)"));
  fields->addRow(L_Token, ED_Token);
  CB_Plain = new QCheckBox(QString::fromUtf8("Zwykły tekst z tytułem w nagłówku (ntfy)"), this);
  fields->addRow(CB_Plain);

  auto* kinds = new QGridLayout;
  CB_Alarm = new QCheckBox("alarmy", this);
  CB_Cleared = new QCheckBox(QString::fromUtf8("koniec alarmu"), this);
  CB_Silent = new QCheckBox(QString::fromUtf8("brak odpowiedzi urządzenia"), this);
  CB_Link = new QCheckBox(QString::fromUtf8("brak łącza z regulatorami"), this);
  CB_Station = new QCheckBox("start i stop stacji", this);
  kinds->addWidget(CB_Alarm, 0, 0);
  kinds->addWidget(CB_Cleared, 0, 1);
  kinds->addWidget(CB_Silent, 1, 0);
  kinds->addWidget(CB_Link, 1, 1);
  kinds->addWidget(CB_Station, 2, 0);
  fields->addRow("Zdarzenia:", kinds);
  LB_Groups = new QListWidget(this);
  LB_Groups->setToolTip(QString::fromUtf8("Żadna zaznaczona: wszystkie grupy"));
  LB_Groups->setMinimumHeight(fontMetrics().height() * 6);
  fields->addRow("Grupy:", LB_Groups);
  L_Problem = new QLabel(this);
  L_Problem->setObjectName("L_Problem");
  L_Problem->setWordWrap(true);
  L_Problem->setStyleSheet("color: #a00000;");
  fields->addRow(L_Problem);

  const TDialogButtons buttons = MakeDialogButtons(this);
  OKBtn = buttons.Ok;
  CancelBtn = buttons.Cancel;
  LayOutFieldsDialog(this, fields, buttons);
  connect(CB_Channel, &QComboBox::currentIndexChanged, this, &TRecipientDlg::ChannelChanged);
  connect(OKBtn, &QPushButton::clicked, this, &TRecipientDlg::OkClick);
  // Besides emptying the fields this sets the address label, which is created without text, and
  // hides the fields that do not fit the channel.
  SetRecipient(TNotifyRecipient(), {});
}

// Can be called again for each recipient, as one dialog object serves many: every field, the group
// list and the old problem text are replaced.
void TRecipientDlg::SetRecipient(const TNotifyRecipient& r, const QStringList& groups) {
  base_ = r;
  ED_Name->setText(r.Name);
  CB_Channel->setCurrentIndex(int(r.Channel));
  ED_Address->setText(r.Address);
  ED_Token->setText(r.HookToken);
  CB_Plain->setChecked(r.HookPlain);
  // Events is a set of bits, one for each check box; Recipient() puts them together again in the
  // same way.
  CB_Alarm->setChecked(r.Events & ecAlarm);
  CB_Cleared->setChecked(r.Events & ecCleared);
  CB_Silent->setChecked(r.Events & ecSilent);
  CB_Link->setChecked(r.Events & ecLink);
  CB_Station->setChecked(r.Events & ecStation);
  LB_Groups->clear();
  // Groups missing from the tree are appended and ticked, so that saving does not drop them
  // silently. With A and B in the tree and a recipient for B and C, the list reads A unticked, B
  // ticked, C ticked.
  QStringList all = groups;
  for (const QString& g : r.Groups)
    if (!all.contains(g)) all << g;
  for (const QString& g : all) {
    auto* item = new QListWidgetItem(g, LB_Groups);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(r.Groups.contains(g) ? Qt::Checked : Qt::Unchecked);
  }
  L_Problem->clear();
  // Called directly because the combo box signals only a change of index; two mail recipients in a
  // row would give no signal.
  ChannelChanged();
}

// Builds the value from base_, which carries the id that AddClick assigned, and does not check it;
// OkClick does that.
TNotifyRecipient TRecipientDlg::Recipient() const {
  TNotifyRecipient r = base_;
  r.Name = ED_Name->text().trimmed();
  r.Channel = TChannelKind(CB_Channel->currentIndex());
  r.Address = ED_Address->text().trimmed();
  // Only phone numbers are normalized; mail addresses and URLs are just trimmed.
  if (r.Channel == TChannelKind::Sms) r.Address = NormalizedPhone(r.Address);
  // Token and plain-text flag are dropped for other channels, so a hidden field cannot leave a
  // leftover token in the settings. The field itself keeps its text, and going back to the hook
  // before accepting brings it back.
  r.HookToken = r.Channel == TChannelKind::Hook ? ED_Token->text().trimmed() : QString();
  r.HookPlain = r.Channel == TChannelKind::Hook && CB_Plain->isChecked();
  // Alarms and link ticked give ecAlarm | ecLink; nothing ticked gives 0, which OkClick refuses.
  r.Events = (CB_Alarm->isChecked() ? ecAlarm : 0) | (CB_Cleared->isChecked() ? ecCleared : 0) |
             (CB_Silent->isChecked() ? ecSilent : 0) | (CB_Link->isChecked() ? ecLink : 0) |
             (CB_Station->isChecked() ? ecStation : 0);
  // The copy from base_ still holds the old groups; without this they would stay after being
  // unticked and the others would appear twice.
  r.Groups.clear();
  for (int i = 0; i < LB_Groups->count(); ++i)
    if (LB_Groups->item(i)->checkState() == Qt::Checked) r.Groups << LB_Groups->item(i)->text();
  return r;
}

// Changes labels, hints and visibility only; an address already typed stays when the channel
// changes.
void TRecipientDlg::ChannelChanged() {
  const auto channel = TChannelKind(CB_Channel->currentIndex());
  const bool hook = channel == TChannelKind::Hook;
  L_Address->setText(channel == TChannelKind::Mail  ? "Adresy e-mail:"
                     : channel == TChannelKind::Sms ? "Numer telefonu:"
                                                    : "Adres URL:");
  ED_Address->setPlaceholderText(
      channel == TChannelKind::Mail  ? QString::fromUtf8("jan@firma.pl, dyzur@firma.pl")
      : channel == TChannelKind::Sms ? QString("+48 600 100 200")
                                     : QString("https://ntfy.sh/hala-3-alarmy"));
  L_Token->setVisible(hook);
  ED_Token->setVisible(hook);
  CB_Plain->setVisible(hook);
}

void TRecipientDlg::OkClick() {
  // The check runs on the gathered value, so a phone number is judged in its normalized form, just
  // as it will be stored.
  const TNotifyRecipient r = Recipient();
  QString problem = RecipientProblem(r);
  // Reported only if RecipientProblem found nothing, so one problem is shown at a time.
  if (problem.isEmpty() && r.Events == 0)
    problem = QString::fromUtf8("Zaznacz co najmniej jeden rodzaj zdarzeń.");
  if (!problem.isEmpty()) {
    L_Problem->setText(problem);
    ED_Address->setFocus();
    return;
  }
  // Removes a message left from an earlier refused attempt.
  L_Problem->clear();
  accept();
}

}  // namespace scopera
