/*
 * Edits one TMqttSettings value in a form and can try it on the broker before it is accepted.
 * SetSettings fills the fields and Settings reads them back; the topic preview, the check and the
 * probe all take their values through Settings, so they work on the same trimmed text. TestClick
 * and OkClick share the check in Invalid and, when it fails, show its text and move the focus to
 * the field at fault. The probe's answer comes by its Done signal to ShowResult, which also ends
 * the wait begun by TestClick.
 */
#include "mqtt_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "kit/dialog_buttons.h"
#include "publish/mqtt_probe.h"

namespace scopera {

// The dialog is the probe's QObject parent, so the probe is deleted with it.
TMqttDlg::TMqttDlg(QWidget* parent) : QDialog(parent), probe_(new TMqttProbe(this)) {
  setObjectName("TMqttDlg");
  setWindowTitle("Publikacja MQTT");
  auto* fields = new QFormLayout;

  CB_Enabled = new QCheckBox("Publikuj dane do brokera MQTT", this);
  fields->addRow(CB_Enabled);
  ED_Host = new QLineEdit(this);
  ED_Host->setMinimumWidth(fontMetrics().averageCharWidth() * 36);
  fields->addRow("Broker:", ED_Host);
  SE_Port = new QSpinBox(this);
  SE_Port->setRange(1, 65535);
  fields->addRow("Port:", SE_Port);
  CB_Tls = new QCheckBox("Szyfrowanie TLS", this);
  fields->addRow(CB_Tls);
  ED_CaFile = new QLineEdit(this);
  ED_CaFile->setPlaceholderText("certyfikaty systemu");
  B_CaFile = new QPushButton("...", this);
  B_CaFile->setFixedWidth(B_CaFile->fontMetrics().horizontalAdvance("...") + 16);
  auto* caRow = new QHBoxLayout;
  caRow->addWidget(ED_CaFile);
  caRow->addWidget(B_CaFile);
  fields->addRow("Plik CA:", caRow);
  ED_User = new QLineEdit(this);
  fields->addRow(QString::fromUtf8("Użytkownik:"), ED_User);
  ED_Password = new QLineEdit(this);
  ED_Password->setEchoMode(QLineEdit::Password);
  fields->addRow(QString::fromUtf8("Hasło:"), ED_Password);
  ED_Prefix = new QLineEdit(this);
  fields->addRow(QString::fromUtf8("Prefiks tematów:"), ED_Prefix);
  ED_Station = new QLineEdit(this);
  fields->addRow("Stacja:", ED_Station);
  CB_QoS = new QComboBox(this);
  CB_QoS->addItem(QString::fromUtf8("0 - co najwyżej raz"));
  CB_QoS->addItem(QString::fromUtf8("1 - co najmniej raz"));
  fields->addRow("QoS:", CB_QoS);
  L_Topics = new QLabel(this);
  L_Topics->setTextInteractionFlags(Qt::TextSelectableByMouse);
  fields->addRow("Tematy:", L_Topics);

  const TDialogButtons buttons = MakeDialogButtons(this);
  B_Test = new QPushButton("Testuj", this);
  // A push button in a dialog is auto-default unless told otherwise; with that left on, Enter
  // could start a test instead of pressing OK.
  B_Test->setAutoDefault(false);
  buttons.Row->insertWidget(0, B_Test);
  OKBtn = buttons.Ok;
  CancelBtn = buttons.Cancel;
  L_TestResult = new QLabel(this);
  L_TestResult->setObjectName("L_TestResult");
  L_TestResult->setWordWrap(true);
  L_TestResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
  fields->addRow(L_TestResult);
  LayOutFieldsDialog(this, fields, buttons);

  connect(CB_Tls, &QCheckBox::toggled, this, &TMqttDlg::TlsToggled);
  connect(B_CaFile, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(
        this, "Plik CA", ED_CaFile->text(), "Certyfikaty (*.crt *.pem);;Wszystkie pliki (*)");
    // Cancelling the file dialog returns an empty string, and the path already typed stays.
    if (!file.isEmpty()) ED_CaFile->setText(file);
  });
  connect(ED_Prefix, &QLineEdit::textChanged, this, &TMqttDlg::ShowTopics);
  connect(ED_Station, &QLineEdit::textChanged, this, &TMqttDlg::ShowTopics);
  connect(B_Test, &QPushButton::clicked, this, &TMqttDlg::TestClick);
  connect(OKBtn, &QPushButton::clicked, this, &TMqttDlg::OkClick);
  connect(probe_, &TMqttProbe::Done, this, &TMqttDlg::ShowResult);
  // Runs last because it needs every widget. From here on Settings() has defaults to read, even if
  // the caller loads nothing.
  SetSettings(TMqttSettings());
}

TMqttDlg::~TMqttDlg() = default;

void TMqttDlg::SetSettings(const TMqttSettings& s) {
  base_ = s;
  CB_Enabled->setChecked(s.Enabled);
  ED_Host->setText(s.Host);
  // Loading is not the operator flipping the switch. With signals on, TlsToggled could change the
  // port, so they are blocked, and the CA field and its button are enabled or disabled directly
  // below.
  CB_Tls->blockSignals(true);
  CB_Tls->setChecked(s.Tls);
  CB_Tls->blockSignals(false);
  // The spin box clamps to its range, so a stored port of 0 shows, and is read back, as 1.
  SE_Port->setValue(s.Port);
  ED_CaFile->setText(s.CaFile);
  ED_CaFile->setEnabled(s.Tls);
  B_CaFile->setEnabled(s.Tls);
  ED_User->setText(s.User);
  ED_Password->setText(s.Password);
  ED_Prefix->setText(s.Prefix);
  // The substituted name is ordinary field text: Settings() returns it, so an empty station does
  // not come back empty unless the operator clears the field.
  ED_Station->setText(s.Station.isEmpty() ? DefaultStationName() : s.Station);
  // The list has two entries, so a value other than 0 selects the second: a stored 2 is shown, and
  // returned, as 1.
  CB_QoS->setCurrentIndex(s.QoS == 0 ? 0 : 1);
  L_TestResult->clear();
  ShowTopics();
}

TMqttSettings TMqttDlg::Settings() const {
  TMqttSettings s = base_;
  s.Enabled = CB_Enabled->isChecked();
  s.Host = ED_Host->text().trimmed();
  s.Port = SE_Port->value();
  s.Tls = CB_Tls->isChecked();
  s.CaFile = ED_CaFile->text().trimmed();
  s.User = ED_User->text().trimmed();
  // Not trimmed like the other texts, since spaces at either end may belong to the password.
  s.Password = ED_Password->text();
  s.Prefix = ED_Prefix->text().trimmed();
  s.Station = ED_Station->text().trimmed();
  // The entry's index is the QoS value itself, so the entries must stay in the order 0, 1.
  s.QoS = CB_QoS->currentIndex();
  return s;
}

// The usual ports follow the switch; a port of the operator's own stays.
void TMqttDlg::TlsToggled(bool on) {
  // Only the number in the box is compared, so a usual port typed by hand is swapped too, while
  // any other number passes both tests.
  if (on && SE_Port->value() == TMqttSettings::kPlainPort)
    SE_Port->setValue(TMqttSettings::kTlsPort);
  if (!on && SE_Port->value() == TMqttSettings::kTlsPort)
    SE_Port->setValue(TMqttSettings::kPlainPort);
  ED_CaFile->setEnabled(on);
  B_CaFile->setEnabled(on);
}

void TMqttDlg::ShowTopics() {
  const QString base = Settings().TopicBase();
  L_Topics->setText(base + "/status\n" + base + "/device/<adres>/state | sample | alarm");
}

// Checks host, prefix and station in the form's order and stops at the first fault. *field is
// written only together with a non-empty text, so callers must test the text before they use the
// pointer.
QString TMqttDlg::Invalid(QWidget** field) const {
  const TMqttSettings s = Settings();
  if (s.Host.isEmpty()) {
    *field = ED_Host;
    return "Podaj adres brokera.";
  }
  if (!TMqttSettings::ValidTopicPart(s.Prefix)) {
    *field = ED_Prefix;
    return QString::fromUtf8("Prefiks nie może być pusty ani zawierać znaków + i #.");
  }
  if (!TMqttSettings::ValidTopicPart(s.Station)) {
    *field = ED_Station;
    return QString::fromUtf8("Nazwa stacji nie może być pusta ani zawierać znaków + i #.");
  }
  return QString();
}

void TMqttDlg::TestClick() {
  QWidget* field = nullptr;
  const QString invalid = Invalid(&field);
  if (!invalid.isEmpty()) {
    ShowResult(false, invalid);
    field->setFocus();
    return;
  }
  const TMqttSettings s = Settings();
  // Stays disabled until ShowResult, so a second click cannot start another probe meanwhile.
  B_Test->setEnabled(false);
  // Drops the green or red of the last result; the progress text is neither.
  L_TestResult->setStyleSheet(QString());
  L_TestResult->setText(QString::fromUtf8("Łączenie z brokerem %1:%2...").arg(s.Host).arg(s.Port));
  // Started after the button and label are set, so whatever ShowResult puts there stands.
  probe_->Start(s);
}

bool TMqttDlg::Testing() const {
  return probe_->Busy();
}

void TMqttDlg::ShowResult(bool ok, const QString& text) {
  B_Test->setEnabled(true);
  L_TestResult->setStyleSheet(ok ? "color: #006400;" : "color: #a00000;");
  L_TestResult->setText(text);
}

// Publishing switched off keeps whatever is filled in; switched on, it must be able to work.
void TMqttDlg::OkClick() {
  QWidget* field = nullptr;
  const QString invalid = CB_Enabled->isChecked() ? Invalid(&field) : QString();
  if (!invalid.isEmpty()) {
    ShowResult(false, invalid);
    field->setFocus();
    return;
  }
  // Nothing is stored here: the fields keep their values for Settings() to read after the dialog
  // has closed.
  accept();
}

}  // namespace scopera
