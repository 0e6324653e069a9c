/*
 * Edits the notification settings on a working copy and can try them out before they are accepted.
 * SetSettings fills the fields and the recipient list, the buttons change only that copy, and
 * Settings() lays the fields back over the settings first given. Testing and accepting both pass
 * through Invalid, which names the first field that stands in the way. A test runs in the probe,
 * whose Done signal brings the outcome to ShowResult, the same place where refusals are shown.
 */
#include "notify/notify_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "kit/dialog_buttons.h"
#include "notify/notify_probe.h"
#include "notify/recipient_dialog.h"
#include "notify/sms_channel.h"

namespace scopera {

namespace {
// Column positions in the recipient list; the header labels in the constructor must keep this
// order.
enum TColumn { colName, colChannel, colAddress, colEvents, colGroups };
const int kBauds[] = {9600, 19200, 38400, 57600, 115200};

// Judges by the text alone, without looking the name up, so another name for this machine counts
// as remote. UpdateWarning uses it to leave out the plain-text warning for a server on the same
// machine.
bool Loopback(const QString& host) {
  return host == "localhost" || host.startsWith("127.") || host == "::1";
}
}  // namespace

TNotifyDlg::TNotifyDlg(QWidget* parent)
    : QDialog(parent), probe_(new TNotifyProbe(this)), recipientDialog_(new TRecipientDlg(this)) {
  setObjectName("TNotifyDlg");
  setWindowTitle("Powiadomienia");
  const int chars = fontMetrics().averageCharWidth();

  auto* top = new QFormLayout;
  CB_Enabled = new QCheckBox(QString::fromUtf8("Wysyłaj powiadomienia o alarmach"), this);
  top->addRow(CB_Enabled);
  ED_Station = new QLineEdit(this);
  ED_Station->setToolTip(QString::fromUtf8("Nazwa stacji w każdej wiadomości"));
  top->addRow("Nazwa stacji:", ED_Station);
  SE_Silent = new QSpinBox(this);
  SE_Silent->setRange(1, 240);
  SE_Silent->setSuffix(" min");
  top->addRow(QString::fromUtf8("Brak odpowiedzi dłużej niż:"), SE_Silent);

  auto* recipientsBox = new QGroupBox("Odbiorcy", this);
  LV_Recipients = new QTreeWidget(recipientsBox);
  LV_Recipients->setObjectName("LV_Recipients");
  LV_Recipients->setHeaderLabels(
      {"Nazwa", QString::fromUtf8("Kanał"), "Adres", "Zdarzenia", "Grupy"});
  LV_Recipients->setRootIsDecorated(false);
  LV_Recipients->setAllColumnsShowFocus(true);
  LV_Recipients->setUniformRowHeights(true);
  LV_Recipients->setMinimumWidth(chars * 100);
  LV_Recipients->setMinimumHeight(fontMetrics().height() * 8);
  LV_Recipients->header()->resizeSection(colName, chars * 20);
  LV_Recipients->header()->resizeSection(colChannel, chars * 8);
  LV_Recipients->header()->resizeSection(colAddress, chars * 28);
  LV_Recipients->header()->resizeSection(colEvents, chars * 28);
  B_Add = new QPushButton("Dodaj...", recipientsBox);
  B_Edit = new QPushButton(QString::fromUtf8("Zmień..."), recipientsBox);
  B_Delete = new QPushButton(QString::fromUtf8("Usuń"), recipientsBox);
  B_Test = new QPushButton("Testuj", recipientsBox);
  B_Test->setToolTip(QString::fromUtf8("Wysyła wiadomość próbną do zaznaczonego odbiorcy"));
  // In a QDialog push buttons are auto-default, so Enter in a text field could open a recipient or
  // start a test.
  for (QPushButton* b : {B_Add, B_Edit, B_Delete, B_Test}) b->setAutoDefault(false);
  auto* recipientButtons = new QVBoxLayout;
  for (QPushButton* b : {B_Add, B_Edit, B_Delete}) recipientButtons->addWidget(b);
  recipientButtons->addSpacing(12);
  recipientButtons->addWidget(B_Test);
  recipientButtons->addStretch();
  auto* recipientsRow = new QHBoxLayout(recipientsBox);
  recipientsRow->addWidget(LV_Recipients, 1);
  recipientsRow->addLayout(recipientButtons);

  auto* mailBox = new QGroupBox("Poczta e-mail (SMTP)", this);
  auto* mail = new QFormLayout(mailBox);
  ED_SmtpHost = new QLineEdit(mailBox);
  ED_SmtpHost->setPlaceholderText("smtp.gmail.com");
  mail->addRow("Serwer:", ED_SmtpHost);
  SE_SmtpPort = new QSpinBox(mailBox);
  SE_SmtpPort->setRange(1, 65535);
  mail->addRow("Port:", SE_SmtpPort);
  CB_Security = new QComboBox(mailBox);
  // The index is cast to TSmtpSecurity and back, and it also picks the port in SecurityChanged, so
  // the order here must match both the enum and that table.
  CB_Security->addItems({"STARTTLS", "TLS", "bez szyfrowania"});
  mail->addRow("Szyfrowanie:", CB_Security);
  ED_SmtpUser = new QLineEdit(mailBox);
  mail->addRow(QString::fromUtf8("Użytkownik:"), ED_SmtpUser);
  ED_SmtpPassword = new QLineEdit(mailBox);
  ED_SmtpPassword->setEchoMode(QLineEdit::Password);
  mail->addRow(QString::fromUtf8("Hasło:"), ED_SmtpPassword);
  ED_SmtpFrom = new QLineEdit(mailBox);
  ED_SmtpFrom->setPlaceholderText("stacja@firma.pl");
  mail->addRow("Nadawca:", ED_SmtpFrom);
  L_PlainWarning = new QLabel(
      QString::fromUtf8("Bez szyfrowania hasło idzie przez sieć jawnym tekstem."), mailBox);
  L_PlainWarning->setWordWrap(true);
  L_PlainWarning->setStyleSheet("color: #a05000;");
  mail->addRow(L_PlainWarning);

  auto* modemBox = new QGroupBox("Modem GSM (SMS)", this);
  auto* modem = new QFormLayout(modemBox);
  CB_ModemPort = new QComboBox(modemBox);
  // Editable, so that a device that is unplugged now, or a mapped name such as COM5, can still be
  // entered.
  CB_ModemPort->setEditable(true);
  CB_ModemPort->setMinimumWidth(chars * 22);
  CB_ModemPort->setToolTip(
      QString::fromUtf8("Ścieżka urządzenia (/dev/ttyUSB2) albo port z Library/ports.map (COM5); "
                        "nie port magistrali"));
  modem->addRow("Port:", CB_ModemPort);
  CB_ModemBaud = new QComboBox(modemBox);
  for (int baud : kBauds) CB_ModemBaud->addItem(QString::number(baud));
  modem->addRow(QString::fromUtf8("Prędkość:"), CB_ModemBaud);
  ED_Pin = new QLineEdit(modemBox);
  ED_Pin->setEchoMode(QLineEdit::Password);
  ED_Pin->setPlaceholderText("brak");
  ED_Pin->setMaxLength(8);
  modem->addRow("PIN karty SIM:", ED_Pin);
  auto* ca = new QHBoxLayout;
  ED_CaFile = new QLineEdit(modemBox);
  ED_CaFile->setPlaceholderText("certyfikaty systemu");
  B_CaFile = new QPushButton("...", modemBox);
  B_CaFile->setFixedWidth(B_CaFile->fontMetrics().horizontalAdvance("...") + 16);
  B_CaFile->setAutoDefault(false);
  ca->addWidget(ED_CaFile);
  ca->addWidget(B_CaFile);
  auto* caLabel = new QLabel("Plik CA (SMTP, https):", modemBox);
  // Label and field take a row each, which lets the path use the full width of the box.
  modem->addRow(caLabel);
  modem->addRow(ca);

  auto* servers = new QHBoxLayout;
  servers->addWidget(mailBox, 3);
  servers->addWidget(modemBox, 2);

  L_TestResult = new QLabel(this);
  L_TestResult->setObjectName("L_TestResult");
  L_TestResult->setWordWrap(true);
  L_TestResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
  L_TestResult->setMinimumHeight(fontMetrics().height() * 3);
  L_TestResult->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  const TDialogButtons buttons = MakeDialogButtons(this);
  OKBtn = buttons.Ok;
  CancelBtn = buttons.Cancel;
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(recipientsBox, 1);
  layout->addLayout(servers);
  layout->addWidget(L_TestResult);
  layout->addLayout(buttons.Row);

  connect(B_Add, &QPushButton::clicked, this, &TNotifyDlg::AddClick);
  connect(B_Edit, &QPushButton::clicked, this, &TNotifyDlg::EditClick);
  connect(B_Delete, &QPushButton::clicked, this, &TNotifyDlg::DeleteClick);
  connect(B_Test, &QPushButton::clicked, this, &TNotifyDlg::TestClick);
  connect(LV_Recipients, &QTreeWidget::itemDoubleClicked, this, [this] { EditClick(); });
  connect(CB_Security, &QComboBox::currentIndexChanged, this, &TNotifyDlg::SecurityChanged);
  connect(ED_SmtpHost, &QLineEdit::textChanged, this, &TNotifyDlg::UpdateWarning);
  connect(ED_SmtpUser, &QLineEdit::textChanged, this, &TNotifyDlg::UpdateWarning);
  connect(B_CaFile, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(
        this, "Plik CA", ED_CaFile->text(), "Certyfikaty (*.crt *.pem);;Wszystkie pliki (*)");
    // A cancelled file dialog returns an empty name; the path already entered then stays.
    if (!file.isEmpty()) ED_CaFile->setText(file);
  });
  connect(OKBtn, &QPushButton::clicked, this, &TNotifyDlg::OkClick);
  connect(probe_, &TNotifyProbe::Done, this, &TNotifyDlg::ShowResult);
  // Gives every field, the buttons and the warning a defined state even if the dialog is shown
  // before its owner calls SetSettings.
  SetSettings(TNotifySettings(), {});
}

TNotifyDlg::~TNotifyDlg() = default;

// Replaces everything in the dialog, including unsaved recipient changes and the last test result.
// The whole of the settings is kept in base_, from which Settings() later starts.
void TNotifyDlg::SetSettings(const TNotifySettings& s, const QStringList& groups) {
  base_ = s;
  groups_ = groups;
  recipients_ = s.Recipients;
  CB_Enabled->setChecked(s.Enabled);
  ED_Station->setText(s.StationName());
  // Rounds to the nearest minute and shows at least one: 90000 ms gives (90000 + 30000) / 60000 =
  // 2, while 20000 ms gives 0 and is raised to 1. Settings() repeats this formula to see whether
  // the value was changed, so the two must stay alike.
  SE_Silent->setValue(std::max(1, (s.SilentMs + 30000) / 60000));
  ED_SmtpHost->setText(s.Smtp.Host);
  // Signals are held back because this is not a choice by the operator: SecurityChanged would
  // otherwise move the port still in the field from before. The stored port is set next, and the
  // warning is brought up to date at the end.
  CB_Security->blockSignals(true);
  CB_Security->setCurrentIndex(int(s.Smtp.Security));
  CB_Security->blockSignals(false);
  SE_SmtpPort->setValue(s.Smtp.Port);
  ED_SmtpUser->setText(s.Smtp.User);
  ED_SmtpPassword->setText(s.Smtp.Password);
  ED_SmtpFrom->setText(s.Smtp.From);
  // The ports are listed afresh at each call, since devices come and go.
  CB_ModemPort->clear();
  for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
    CB_ModemPort->addItem(port.systemLocation());
  // Must follow the filling of the list: the first item added to an empty combo box becomes
  // current and puts its name into the edit field. Without this line an unset modem port would
  // turn into the first port found.
  CB_ModemPort->setEditText(s.Modem.Port);
  // This box is not editable, so setCurrentText can only select an item that exists. A speed
  // outside kBauds is added first, or it would be lost on saving.
  if (CB_ModemBaud->findText(QString::number(s.Modem.Baud)) < 0)
    CB_ModemBaud->addItem(QString::number(s.Modem.Baud));
  CB_ModemBaud->setCurrentText(QString::number(s.Modem.Baud));
  ED_Pin->setText(s.Modem.Pin);
  ED_CaFile->setText(s.CaFile);
  L_TestResult->clear();
  ShowRecipients();
  UpdateWarning();
}

// Starts from base_, so that settings without a field here survive. With 90000 ms stored the field
// shows 2; left at 2 the 90000 stays, set to 3 it becomes 180000. It changes nothing in the
// dialog, so Invalid and TestClick call it too, to work on exactly what would be saved.
TNotifySettings TNotifyDlg::Settings() const {
  TNotifySettings s = base_;
  s.Enabled = CB_Enabled->isChecked();
  s.Station = ED_Station->text().trimmed();
  // A time set in seconds in Main.cfg stays as it is unless the minutes were changed.
  if (SE_Silent->value() != std::max(1, (base_.SilentMs + 30000) / 60000))
    s.SilentMs = SE_Silent->value() * 60000;
  s.Smtp.Host = ED_SmtpHost->text().trimmed();
  s.Smtp.Port = SE_SmtpPort->value();
  s.Smtp.Security = TSmtpSecurity(CB_Security->currentIndex());
  s.Smtp.User = ED_SmtpUser->text().trimmed();
  // Not trimmed, unlike the other text fields: a space may be part of a password.
  s.Smtp.Password = ED_SmtpPassword->text();
  s.Smtp.From = ED_SmtpFrom->text().trimmed();
  s.Modem.Port = CB_ModemPort->currentText().trimmed();
  s.Modem.Baud = CB_ModemBaud->currentText().toInt();
  s.Modem.Pin = ED_Pin->text().trimmed();
  s.CaFile = ED_CaFile->text().trimmed();
  // The list comes from the working copy and not from the tree, whose texts are shortened for
  // display.
  s.Recipients = recipients_;
  return s;
}

// Rebuilds the tree from recipients_ in the same order, so a row number is also an index into
// recipients_; AddClick, EditClick, DeleteClick and TestClick rely on that. Call it after each
// change of the list.
void TNotifyDlg::ShowRecipients() {
  // Read before clear(), which drops the current item.
  const int selected = SelectedRow();
  LV_Recipients->clear();
  for (const TNotifyRecipient& r : recipients_) {
    auto* item = new QTreeWidgetItem(LV_Recipients);
    item->setText(colName, r.Name);
    item->setText(colChannel, ChannelName(r.Channel));
    // A hook's address goes through RedactedUrl for display only; recipients_ keeps the full
    // address, which editing and sending use.
    item->setText(colAddress, r.Channel == TChannelKind::Hook ? RedactedUrl(r.Address) : r.Address);
    item->setText(colEvents, EventClassNames(r.Events));
    item->setText(colGroups,
                  r.Groups.isEmpty() ? QString::fromUtf8("wszystkie") : r.Groups.join(", "));
  }
  const int count = LV_Recipients->topLevelItemCount();
  // Keeps the selection on the same row, or the nearest one left: after deleting row 2 of three,
  // clamp(2, 0, 1) selects row 1. With nothing selected, -1 becomes 0. The check for an empty list
  // is needed because clamp must not get an upper bound below the lower one.
  if (count > 0)
    LV_Recipients->setCurrentItem(LV_Recipients->topLevelItem(std::clamp(selected, 0, count - 1)));
  B_Edit->setEnabled(count > 0);
  B_Delete->setEnabled(count > 0);
  B_Test->setEnabled(count > 0 && !probe_->Busy());
}

// Returns -1 when no row is current, which callers must check before using it as an index.
int TNotifyDlg::SelectedRow() const {
  QTreeWidgetItem* item = LV_Recipients->currentItem();
  return item ? LV_Recipients->indexOfTopLevelItem(item) : -1;
}

// The usual ports follow the kind of encryption; a port of the operator's own stays.
void TNotifyDlg::SecurityChanged(int index) {
  // In the order of the items in CB_Security, since the chosen index is used directly below.
  const int ports[] = {TSmtpSettings::kSubmissionPort, TSmtpSettings::kTlsPort,
                       TSmtpSettings::kPlainPort};
  // Only a port equal to one of the three is replaced: with kSubmissionPort in the field, choosing
  // TLS (index 1) sets ports[1], which is kTlsPort. A value that matches none leaves the loop
  // without a change.
  for (int port : ports)
    if (SE_SmtpPort->value() == port) {
      SE_SmtpPort->setValue(ports[std::clamp(index, 0, 2)]);
      break;
    }
  UpdateWarning();
}

// Shown only when no encryption is chosen, a user name is given and the server is not on this
// machine. It follows all three fields through their change signals.
void TNotifyDlg::UpdateWarning() {
  L_PlainWarning->setVisible(TSmtpSecurity(CB_Security->currentIndex()) == TSmtpSecurity::None &&
                             !ED_SmtpUser->text().trimmed().isEmpty() &&
                             !Loopback(ED_SmtpHost->text().trimmed()));
}

void TNotifyDlg::AddClick() {
  TNotifyRecipient r;
  // A scratch object, so that NextRecipientId sees the working list. Recipients added since the
  // dialog was filled are in recipients_ but not in base_, and their ids must count as well.
  TNotifySettings s;
  s.Recipients = recipients_;
  r.Id = s.NextRecipientId();
  recipientDialog_->SetRecipient(r, groups_);
  if (recipientDialog_->exec() != QDialog::Accepted) return;
  recipients_.push_back(recipientDialog_->Recipient());
  ShowRecipients();
  // ShowRecipients keeps the former row selected, so the new entry, always the last, is selected
  // afterwards.
  LV_Recipients->setCurrentItem(LV_Recipients->topLevelItem(int(recipients_.size()) - 1));
}

// Also reached by a double click in the list. The entry is replaced only when the inner dialog is
// accepted; cancelling leaves it as it was.
void TNotifyDlg::EditClick() {
  const int row = SelectedRow();
  if (row < 0 || row >= int(recipients_.size())) return;
  recipientDialog_->SetRecipient(recipients_[size_t(row)], groups_);
  if (recipientDialog_->exec() != QDialog::Accepted) return;
  recipients_[size_t(row)] = recipientDialog_->Recipient();
  ShowRecipients();
}

// Takes the entry out of the working copy at once, without asking; the settings given to
// SetSettings are not touched, so cancelling the dialog undoes it.
void TNotifyDlg::DeleteClick() {
  const int row = SelectedRow();
  if (row < 0 || row >= int(recipients_.size())) return;
  recipients_.erase(recipients_.begin() + row);
  ShowRecipients();
}

// Mail and modem settings are checked only if some recipient uses that channel, so a list of hooks
// alone needs neither server nor modem. The PIN is checked in any case. The field pointer is
// written only together with a non-empty text; callers must look at the text first.
QString TNotifyDlg::Invalid(QWidget** field) const {
  const TNotifySettings s = Settings();
  const bool mail = std::any_of(s.Recipients.begin(), s.Recipients.end(),
                                [](const auto& r) { return r.Channel == TChannelKind::Mail; });
  const bool sms = std::any_of(s.Recipients.begin(), s.Recipients.end(),
                               [](const auto& r) { return r.Channel == TChannelKind::Sms; });
  if (mail && s.Smtp.Host.isEmpty()) {
    *field = ED_SmtpHost;
    return "Podaj serwer SMTP.";
  }
  if (mail && !MailAddressProblem(s.Smtp.From).isEmpty()) {
    *field = ED_SmtpFrom;
    return QString::fromUtf8("Adres nadawcy: ") + MailAddressProblem(s.Smtp.From);
  }
  if (sms && s.Modem.Port.isEmpty()) {
    *field = CB_ModemPort;
    return QString::fromUtf8("Wybierz port modemu GSM.");
  }
  // Compared as device paths, because the modem port may be entered under a mapped name while
  // BusDevice holds a path. An empty BusDevice means there is no serial bus port to collide with.
  if (sms && !BusDevice.isEmpty() && ModemDevicePath(s.Modem.Port) == BusDevice) {
    *field = CB_ModemPort;
    return QString::fromUtf8("Modem GSM nie może być na porcie magistrali regulatorów.");
  }
  if (!PinProblem(s.Modem.Pin).isEmpty()) {
    *field = ED_Pin;
    return PinProblem(s.Modem.Pin);
  }
  return QString();
}

void TNotifyDlg::TestClick() {
  const int row = SelectedRow();
  // Busy() is tested here as well as through the button's state, since this public method can be
  // called without the button.
  if (row < 0 || row >= int(recipients_.size()) || probe_->Busy()) return;
  QWidget* field = nullptr;
  // Checks the whole of the settings, not just the chosen recipient's channel: a missing modem
  // port stops a mail test too if another recipient gets SMS.
  const QString invalid = Invalid(&field);
  if (!invalid.isEmpty()) {
    ShowResult(false, QString(), invalid);
    field->setFocus();
    return;
  }
  const TNotifySettings s = Settings();
  const TNotifyRecipient& r = recipients_[size_t(row)];
  // Stays off until the probe's Done signal reaches ShowResult; the window remains usable
  // meanwhile.
  B_Test->setEnabled(false);
  // Clears the green or red of the previous result.
  L_TestResult->setStyleSheet(QString());
  L_TestResult->setText(QString::fromUtf8("Wysyłanie wiadomości próbnej do %1...").arg(r.Label()));
  probe_->Start(s, r, ModemDevicePath(s.Modem.Port));
}

bool TNotifyDlg::Testing() const {
  return probe_->Busy();
}

// Serves both the probe's outcome and refusals from Invalid; the latter pass no answer, so the
// second line is left out.
void TNotifyDlg::ShowResult(bool ok, const QString& answer, const QString& plain) {
  // Looks at the list again because recipients may have been deleted while the test ran.
  B_Test->setEnabled(!recipients_.empty());
  L_TestResult->setStyleSheet(ok ? "color: #006400;" : "color: #a00000;");
  QString text = plain;
  if (!answer.isEmpty()) text += QString::fromUtf8("\nOdpowiedź: ") + answer;
  L_TestResult->setText(text);
}

// Switched off, the settings are kept as they are; switched on, they must be able to work.
void TNotifyDlg::OkClick() {
  QWidget* field = nullptr;
  // With notifications switched off no check is made, so field stays null; the empty text keeps it
  // from being used.
  const QString invalid = CB_Enabled->isChecked() ? Invalid(&field) : QString();
  if (!invalid.isEmpty()) {
    ShowResult(false, QString(), invalid);
    field->setFocus();
    return;
  }
  // Only closes the dialog with the accepted result; the values are fetched through Settings().
  accept();
}

}  // namespace scopera
