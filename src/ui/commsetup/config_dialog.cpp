/*
 * Lets the operator pick the serial port, modem or gateway the link runs over, edit its settings
 * and move the controller to it. The tree's leaves point into entries_; displayed_ is the entry in
 * the panels and chosen_ the one OK will use, and the two can differ. Edits go straight into the
 * displayed entry and are stored when another entry is shown, on OK and at closing. A change of
 * link stops the controller first, then sets its kind and name, then opens the port or connects.
 * Meanwhile events still run, and working_ keeps OK, administration and closing from overlapping.
 */
#include "config_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "commsetup/adv_eth_settings_dialog.h"
#include "commsetup/port_images.h"
#include "commsetup/srv_exchange.h"
#include "kit/dialog_buttons.h"
#include "kit/layout.h"
#include "kit/prompts.h"
#include "link/controller.h"
#include "link/eth_client.h"
#include "link/link_views.h"
#include "link/serial_port.h"
#include "platform/ini_file.h"
#include "platform/message_pump.h"
#include "platform/operator_prompts.h"

namespace scopera {

namespace {
// Keys into what PortImages() returns, so the two have to agree.
constexpr int kImageEntry = 0;
constexpr int kImageInUse = 1;
constexpr int kImageSerial = 2;
constexpr int kImageModems = 3;
constexpr int kImageInternet = 4;
constexpr TColor clBlue = 0xFF0000;
// Holds the address of the entry behind a leaf. Group items have no such data, which is how
// EntryOf tells them apart.
constexpr int kEntryRole = Qt::UserRole + 1;
const char* const kNotSpecified = "nie określony";

// Follows the order of the items in CB_BaudRate: 0 is 2400, 1 is 4800, and anything else, -1
// included, falls to 9600.
TBaudRate BaudOfIndex(int rateIndex) {
  switch (rateIndex) {
    case 0:
      return cbr2400;
    case 1:
      return cbr4800;
    default:
      return cbr9600;
  }
}

QComboBox* Combo(QWidget* parent, const QStringList& items) {
  auto* combo = new QComboBox(parent);
  combo->addItems(items);
  return combo;
}
}  // namespace

// comConfig_ is built on *comCfg_, and members are initialised in the order the class declares
// them, so comCfg_ has to stay declared before it.
TFConfig::TFConfig(TController& controller, TIniFile& mainCfg, TOperatorPrompts& prompts,
                   TCredentialStore& credentials, QWidget* parent)
    : QDialog(parent),
      controller_(controller),
      mainCfg_(mainCfg),
      prompts_(prompts),
      comCfg_(std::make_unique<TIniFile>(TComConfig::DefaultPath())),
      comConfig_(std::make_unique<TComConfig>(*comCfg_, credentials)),
      portMap_(std::make_unique<TPortMap>(TPortMap::DefaultPath())),
      images_(PortImages()) {
  setObjectName("TFConfig");
  setWindowTitle(QString::fromUtf8("Ustawienia połączenia"));

  TVPorts = new QTreeWidget(this);
  TVPorts->setObjectName("TVPorts");
  TVPorts->setHeaderHidden(true);
  TVPorts->setMinimumWidth(240);
  TVPorts->setRootIsDecorated(true);
  connect(TVPorts, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { TVPortsClick(item); });
  // Moving through the tree with the keyboard gives no click, so a change of the current item is
  // handled as one. When the entry is already displayed nothing is done, which spares the second
  // fill.
  connect(TVPorts, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item && EntryOf(item) != displayed_) TVPortsClick(item);
  });
  connect(TVPorts, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { TVPortsDblClick(item); });

  PSerial = new QGroupBox(this);
  auto* serial = new QFormLayout(PSerial);
  CB_BaudRate = Combo(PSerial, {"2400", "4800", "9600"});
  // The index is the number of bits less one: "8" is index 7, and OpenSerial adds the one back.
  CB_ByteSize = Combo(PSerial, {"1", "2", "3", "4", "5", "6", "7", "8"});
  // OpenSerial casts the index to TParity, and the stop bits below to TStopBits, so the order of
  // these texts must follow the enumerations.
  CB_Parity = Combo(PSerial, {"NONE", "ODD", "EVEN", "MARK", "SPACE"});
  CB_StopBits = Combo(PSerial, {"1", "1.5", "2"});
  serial->addRow("Transmisja", CB_BaudRate);
  serial->addRow(QString::fromUtf8("Ilość bitów"), CB_ByteSize);
  serial->addRow(QString::fromUtf8("Parzystość"), CB_Parity);
  serial->addRow("Bity stopu", CB_StopBits);
  LDevice = new QLabel(PSerial);
  LDevice->setObjectName("LDevice");
  LDevice->setTextInteractionFlags(Qt::TextSelectableByMouse);
  LDevice->setWordWrap(true);
  serial->addRow(QString::fromUtf8("Urządzenie:"), LDevice);
  // Each change goes straight into the entry shown.
  const auto intoEntry = [this](QComboBox* combo, int TCommunicationPort::*field) {
    connect(combo, &QComboBox::currentIndexChanged, this, [this, field](int index) {
      // Filling the panel raises the same signal; filling_ keeps those changes out of the entry.
      // An index of -1 means that the box has no selection and is not a value to store.
      if (!filling_ && displayed_ && index >= 0) displayed_->*field = index;
    });
  };
  intoEntry(CB_BaudRate, &TCommunicationPort::RateIndex);
  intoEntry(CB_ByteSize, &TCommunicationPort::SizeIndex);
  intoEntry(CB_Parity, &TCommunicationPort::Parity);
  intoEntry(CB_StopBits, &TCommunicationPort::StopBits);

  PEthernet = new QGroupBox(this);
  auto* gateway = new QFormLayout(PEthernet);
  EEthAddress = new QLineEdit(PEthernet);
  EEthAddress->setObjectName("EEthAddress");
  EEthPort = new QLineEdit(PEthernet);
  EEthPort->setObjectName("EEthPort");
  EEthPort->setMaximumWidth(90);
  EEthLogin = new QLineEdit(PEthernet);
  EEthPassword = new QLineEdit(PEthernet);
  EEthPassword->setEchoMode(QLineEdit::Password);
  CB_SavePassword = new QCheckBox(QString::fromUtf8("Zapamiętaj hasło"), PEthernet);
  BEthAdvenced = new QPushButton("Zaawansowane", PEthernet);
  BEthAdvenced->setObjectName("BEthAdvenced");
  gateway->addRow("Adres:", EEthAddress);
  gateway->addRow("Port:", EEthPort);
  gateway->addRow("Login:", EEthLogin);
  gateway->addRow(QString::fromUtf8("Hasło:"), EEthPassword);
  gateway->addRow(CB_SavePassword);
  LPasswordUnread = new QLabel(
      QString::fromUtf8("Zapamiętanego hasła nie udało się odczytać (pęk kluczy nie odpowiada "
                        "lub brak pliku klucza). Pozostaje zapisane, dopóki nie zostanie "
                        "wpisane nowe."),
      PEthernet);
  LPasswordUnread->setObjectName("LPasswordUnread");
  LPasswordUnread->setWordWrap(true);
  LPasswordUnread->hide();
  gateway->addRow(LPasswordUnread);
  gateway->addRow(BEthAdvenced);
  // The gateway account is kept but not used by the link: its fields stay hidden.
  for (QWidget* hidden : {static_cast<QWidget*>(EEthLogin), static_cast<QWidget*>(EEthPassword),
                          static_cast<QWidget*>(CB_SavePassword)})
    gateway->setRowVisible(hidden, false);
  // textEdited comes from typing and not from setText, so filling the field does not write back to
  // the entry.
  connect(EEthAddress, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!filling_ && displayed_) displayed_->Host = text;
  });
  connect(EEthPort, &QLineEdit::textEdited, this, [this](const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    // Only a whole number from 1 to 65535 reaches the entry; otherwise the last good one stays.
    // Typing 70000 digit by digit leaves 7000 in the entry while the field shows 70000.
    if (!filling_ && displayed_ && ok && port > 0 && port <= 65535) displayed_->PortNo = port;
  });
  connect(EEthLogin, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (!filling_ && displayed_) displayed_->User = text;
  });
  connect(EEthPassword, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (filling_ || !displayed_) return;
    displayed_->Password = text;
    // A new password takes the place of the one that could not be read.
    displayed_->PasswordUnreadable = false;
    LPasswordUnread->hide();
  });
  connect(CB_SavePassword, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_ && displayed_) displayed_->SavePassword = on;
  });
  connect(BEthAdvenced, &QPushButton::clicked, this, &TFConfig::BEthAdvencedClick);

  auto* panels = new QVBoxLayout;
  panels->addWidget(PSerial);
  panels->addWidget(PEthernet);
  panels->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(TVPorts, 3);
  top->addLayout(panels, 2);

  const TDialogButtons buttons = MakeDialogButtons(this);
  BOk = buttons.Ok;
  BCancel = buttons.Cancel;
  BAddPort = new QPushButton("Dodaj port...", this);
  BAddPort->setObjectName("BAddPort");
  BAddPort->setToolTip(QString::fromUtf8("Port szeregowy podany ścieżką urządzenia"));
  buttons.Row->insertWidget(0, BAddPort);
  connect(BAddPort, &QPushButton::clicked, this, &TFConfig::BAddPortClick);
  connect(BOk, &QPushButton::clicked, this, &TFConfig::BOkClick);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons.Row);
  resize(640, 340);
  PSerial->hide();
  PEthernet->hide();
  // Comes after the default size and the creation of the widgets, so that the layout done() stored
  // can be applied over them.
  LoadLayout(mainCfg_, this);

  // A function object, so that it can be replaced from outside. The exchange is declared before
  // the dialog that uses it and so outlives it, and the folder is returned however the dialog
  // ended.
  OpenAdvanced = [this](TEthClient& client, int pageMask, const QString& folder) {
    TEthExchange exchange(client);
    TAdvEthSettingsDlg dialog(exchange, pageMask, folder, prompts_, this);
    dialog.exec();
    return dialog.UpdateFilesPath();
  };
}

TFConfig::~TFConfig() = default;

// ---- the list -----------------------------------------------------------------------------

QTreeWidgetItem* TFConfig::AddGroup(const QString& caption, int image) {
  auto* group = new QTreeWidgetItem(TVPorts, {caption});
  group->setIcon(0, images_.value(image));
  group->setExpanded(true);
  return group;
}

// A port named COM3 on /dev/ttyUSB0 shows as "COM3 (/dev/ttyUSB0)"; a modem shows its port's name
// in the brackets instead. The gateway and ports without a device path show the bare name.
QString TFConfig::ItemText(const TCommunicationPort& port) const {
  if (port.PortKind == pkGateway || port.DevicePath.isEmpty()) return port.Name;
  if (port.PortKind == pkModem) return port.Name + " (" + port.PortName + ")";
  return port.Name + " (" + port.DevicePath + ")";
}

// The entry is copied to the heap, so its address stays valid while entries_ grows; the tree
// items, displayed_ and chosen_ keep that address. The stored settings are loaded over the given
// defaults before the item is made.
TCommunicationPort* TFConfig::AddEntry(const TCommunicationPort& port, QTreeWidgetItem* group) {
  entries_.push_back(std::make_unique<TCommunicationPort>(port));
  TCommunicationPort* entry = entries_.back().get();
  LoadPort(*entry);
  auto* item = new QTreeWidgetItem(group, {ItemText(*entry)});
  item->setData(0, kEntryRole, QVariant::fromValue(quintptr(entry)));
  item->setIcon(0, images_.value(kImageEntry));
  if (!entry->Description.isEmpty()) item->setToolTip(0, entry->Description);
  return entry;
}

TCommunicationPort* TFConfig::EntryOf(const QTreeWidgetItem* item) const {
  return item ? reinterpret_cast<TCommunicationPort*>(item->data(0, kEntryRole).value<quintptr>())
              : nullptr;
}

// Expects a real entry: a null pointer would match the first group, whose EntryOf is null too.
QTreeWidgetItem* TFConfig::ItemOf(const TCommunicationPort* port) const {
  for (QTreeWidgetItemIterator it(TVPorts); *it; ++it)
    if (EntryOf(*it) == port) return *it;
  return nullptr;
}

// The serial ports, the modems and the gateway. On Linux the ports come from the system's list
// and Library/ports.map, the modems from the marks in ports.map (see TPortCatalogue).
void TFConfig::EnumeratePorts() {
  // Clearing the tree changes its current item, and the handler for that would use entries that
  // are about to be freed.
  const QSignalBlocker quiet(TVPorts);
  TVPorts->clear();
  // Both pointers aim into entries_ and are reset before it is emptied.
  displayed_ = nullptr;
  chosen_ = nullptr;
  entries_.clear();
  PSerial->hide();
  PEthernet->hide();

  portMap_->Load();
  // The catalogue works on the map just loaded. Without a SystemPorts function it gets an empty
  // system list.
  catalogue_ = std::make_unique<TPortCatalogue>(*portMap_,
                                                SystemPorts ? SystemPorts() : QList<TSystemPort>());
  const QList<TCommunicationPort> serial = catalogue_->SerialPorts();
  if (!serial.isEmpty()) {
    QTreeWidgetItem* group = AddGroup("Porty szeregowe", kImageSerial);
    for (const TCommunicationPort& port : serial) AddEntry(port, group);
  }
  QStringList warnings;
  const QList<TCommunicationPort> modems = catalogue_->Modems(&warnings);
  for (const QString& warning : warnings) prompts_.ShowWarning(warning);
  if (!modems.isEmpty()) {
    QTreeWidgetItem* group = AddGroup("Modemy", kImageModems);
    for (const TCommunicationPort& port : modems) AddEntry(port, group);
  }
  // The gateway entry is added on each run, whatever ports were found. Port 80 and the placeholder
  // host are defaults that the stored settings can replace in AddEntry.
  TCommunicationPort ethernet;
  ethernet.PortKind = pkGateway;
  ethernet.PortNo = 80;
  ethernet.Name = "ethernet";
  ethernet.Host = QString::fromUtf8(kNotSpecified);
  AddEntry(ethernet, AddGroup("Inernet", kImageInternet));
}

// Marks the entry the link uses now and shows it with the link's own settings.
void TFConfig::SelectCurrent() {
  TCommunicationPort* current = nullptr;
  if (controller_.PortKind == pkGateway) {
    for (const auto& entry : entries_) {
      if (entry->PortKind != pkGateway) continue;
      current = entry.get();
      // The client's present host and port go over the stored ones, so the panel shows what the
      // link really uses.
      const TGatewayClient& client = controller_.Client();
      current->Host = client.Host();
      current->PortNo = client.Port();
      // The client holds the account only once this dialog has passed it on; an empty one
      // must not take the place of what com.cfg holds.
      if (auto* eth = dynamic_cast<const TEthClient*>(&client)) {
        if (!eth->Login().isEmpty()) current->User = eth->Login();
        if (!eth->Password().isEmpty()) {
          current->Password = eth->Password();
          current->PasswordUnreadable = false;
        }
      }
      break;
    }
  } else {
    // A modem link takes the modem on its port before the plain port: choosing the port would
    // turn the link into a direct one at the next OK.
    TSerialPort& comm = controller_.Comm();
    // Two passes: for a modem link the first accepts modems alone and the second any entry on that
    // port. With the link on port 3 as a modem, the plain port 3 is passed over at first and taken
    // only if no modem has that number. For a direct link both passes are the same, and the serial
    // ports stand before the modems in entries_.
    for (const bool modemFirst : {controller_.PortKind == pkModem, false}) {
      for (const auto& entry : entries_) {
        if (entry->PortKind == pkGateway || entry->PortNo != comm.Port()) continue;
        if (modemFirst && entry->PortKind != pkModem) continue;
        current = entry.get();
        break;
      }
      if (current) break;
    }
    if (current) {
      int baud = 0;  // rates the list does not hold leave the entry's as it is
      switch (comm.BaudRate()) {
        case cbr2400:
          baud = 2400;
          break;
        case cbr4800:
          baud = 4800;
          break;
        case cbr9600:
          baud = 9600;
          break;
        default:
          break;
      }
      if (const int rate = RateIndexOfBaud(baud); rate >= 0) current->RateIndex = rate;
      // Eight bits become index 7; the bounds keep an odd size within the eight items of the box.
      current->SizeIndex = qBound(0, comm.ByteSize() - 1, 7);
      current->Parity = comm.Parity();
      current->StopBits = comm.StopBits();
    }
  }
  if (!current) return;
  Choose(current);
  // Set by hand, with the tree's signals blocked, instead of through TVPortsClick: that would load
  // the stored settings again and overwrite the link's own values just copied in.
  displayed_ = current;
  {
    const QSignalBlocker quiet(TVPorts);
    TVPorts->setCurrentItem(ItemOf(current));
  }
  ShowPanel(current);
}

void TFConfig::LoadPort(TCommunicationPort& port) {
  comConfig_->LoadPort(port);
}

void TFConfig::SavePort(const TCommunicationPort& port) {
  comConfig_->SavePort(port);
}

// The list is built anew at each opening, so pointers to entries from an earlier run are no longer
// valid.
bool TFConfig::Execute() {
  EnumeratePorts();
  SelectCurrent();
  return exec() == QDialog::Accepted;
}

// ---- tree and panels ----------------------------------------------------------------------

void TFConfig::TVPortsClick(QTreeWidgetItem* item) {
  TCommunicationPort* port = EntryOf(item);
  // A group has no settings to show. displayed_ stays as it was, so edits made to that entry are
  // still saved later.
  if (!port) {
    PSerial->hide();
    PEthernet->hide();
    return;
  }
  if (port != displayed_) {
    // The entry being left is saved before the new one takes its place. Clicking the displayed
    // entry again neither saves nor reloads it, it just fills the panel once more.
    if (displayed_) SavePort(*displayed_);
    displayed_ = port;
    LoadPort(*port);
  }
  ShowPanel(port);
}

void TFConfig::ShowPanel(TCommunicationPort* port) {
  // The panel is filled before it is shown, and the two panels exclude each other. The button for
  // administration needs both a gateway entry and AdvancedServer.
  const bool gateway = port->PortKind == pkGateway;
  if (gateway)
    FillGatewayPanel(*port);
  else
    FillSerialPanel(*port);
  PSerial->setVisible(!gateway);
  PEthernet->setVisible(gateway);
  BEthAdvenced->setVisible(gateway && AdvancedServer);
}

void TFConfig::FillSerialPanel(const TCommunicationPort& port) {
  // Holds filling_ true until the function returns, so the boxes' signals do not write into the
  // displayed entry while they are being set one by one.
  const QScopedValueRollback<bool> quiet(filling_, true);
  PSerial->setTitle(port.Name);
  CB_BaudRate->setCurrentIndex(port.RateIndex);
  CB_ByteSize->setCurrentIndex(port.SizeIndex);
  CB_Parity->setCurrentIndex(port.Parity);
  CB_StopBits->setCurrentIndex(port.StopBits);
  QString device = port.DevicePath.isEmpty() ? QString::fromUtf8("—") : port.DevicePath;
  if (!port.Description.isEmpty()) device += "\n" + port.Description;
  LDevice->setText(device);
}

void TFConfig::FillGatewayPanel(const TCommunicationPort& port) {
  const QScopedValueRollback<bool> quiet(filling_, true);
  PEthernet->setTitle(port.Name);
  EEthAddress->setText(port.Host);
  // A number the edit handler refused is not in the entry, so filling the field again replaces it
  // with the entry's own.
  EEthPort->setText(QString::number(port.PortNo));
  EEthLogin->setText(port.User);
  EEthPassword->setText(port.Password);
  CB_SavePassword->setChecked(port.SavePassword);
  LPasswordUnread->setVisible(port.PasswordUnreadable);
}

void TFConfig::TVPortsDblClick(QTreeWidgetItem* item) {
  // A double click on a group is ignored, as it has no entry.
  if (TCommunicationPort* port = EntryOf(item)) Choose(port);
}

// Moves the mark and chosen_ only; the link itself is not touched before OK. The loop covers the
// other entries too, so that the earlier mark is cleared.
void TFConfig::Choose(TCommunicationPort* port) {
  chosen_ = port;
  for (const auto& entry : entries_) {
    if (QTreeWidgetItem* item = ItemOf(entry.get())) {
      const bool inUse = entry.get() == port;
      item->setIcon(0, images_.value(inUse ? kImageInUse : kImageEntry));
      QFont font = item->font(0);
      font.setBold(inUse);
      item->setFont(0, font);
    }
  }
}

void TFConfig::BAddPortClick() {
  QString path = "/dev/";
  const bool ok =
      AskText(this, "Dodaj port", QString::fromUtf8("Urządzenie (np. /dev/ttyUSB0):"), &path);
  if (ok && !path.trimmed().isEmpty()) AddDevicePort(path.trimmed());
}

// Returns false, after a warning, when the catalogue cannot make an entry for the path. Otherwise
// the port ends up current, displayed and chosen.
bool TFConfig::AddDevicePort(const QString& devicePath) {
  // The catalogue is made by EnumeratePorts, so a call before the dialog was first run builds the
  // list here.
  if (!catalogue_) EnumeratePorts();
  TCommunicationPort port;
  QString problem;
  if (!catalogue_->EntryForDevice(devicePath, &port, &problem)) {
    prompts_.ShowWarning(problem);
    return false;
  }
  TCommunicationPort* entry = nullptr;
  // A device whose port number is already listed as a serial port gets its existing entry, so
  // adding it twice does not give two leaves.
  for (const auto& existing : entries_)
    if (existing->PortKind == pkSerial && existing->PortNo == port.PortNo) entry = existing.get();
  if (!entry) {
    QTreeWidgetItem* group = nullptr;
    // The group is found by its caption, which must stay the same as in EnumeratePorts.
    for (int i = 0; i < TVPorts->topLevelItemCount(); ++i)
      if (TVPorts->topLevelItem(i)->text(0) == "Porty szeregowe") group = TVPorts->topLevelItem(i);
    if (!group) {
      group = new QTreeWidgetItem({QString("Porty szeregowe")});
      group->setIcon(0, images_.value(kImageSerial));
      TVPorts->insertTopLevelItem(0, group);
      // Expanding works through the tree, so the item has to be inserted first.
      group->setExpanded(true);
    }
    entry = AddEntry(port, group);
  }
  // Adding a port is asking to use it.
  TVPorts->setCurrentItem(ItemOf(entry));
  // Changing the current item usually displays the entry already; this call covers an item that
  // was current before, where no change is signalled. If the entry is displayed by then, it is
  // just filled in again.
  TVPortsClick(ItemOf(entry));
  Choose(entry);
  return true;
}

// ---- OK -----------------------------------------------------------------------------------

// The link is taken down and its timers left to stop before its port changes.
void TFConfig::StopController() {
  controller_.Disconnect();
  // Runs events until both timers are idle or kStopWaitMs has passed, so slots of this dialog can
  // be called from here; BOkClick sets working_ beforehand for that reason.
  PumpUntil(
      [this] { return !controller_.PollTimer.isActive() && !controller_.AnswerTimer.isActive(); },
      kStopWaitMs);
  // The port and the client are closed separately, whichever of them the link was using, so
  // neither stays open behind the new connection.
  if (controller_.Comm().Connected()) controller_.Comm().Close();
  if (controller_.Client().Active()) controller_.Client().Disconnect();
}

bool TFConfig::OpenSerial(TCommunicationPort& port) {
  // A number the port cannot take would leave the port on its old number: no test there.
  if (port.PortNo < 1 || port.PortNo > TPortCatalogue::kMaxPortNo) return false;
  // The number must stand for this device before the port opens by it.
  if (!catalogue_ || !catalogue_->Pin(port)) return false;
  TSerialPort& comm = controller_.Comm();
  // The settings are applied to the closed port, then it is opened. StopController has closed it
  // before BOkClick gets here.
  comm.SetPort(port.PortNo);
  comm.SetBaudRate(BaudOfIndex(port.RateIndex));
  comm.SetByteSize(port.SizeIndex + 1);
  comm.SetParity(TParity(port.Parity));
  comm.SetStopBits(TStopBits(port.StopBits));
  if (!comm.Open()) return false;
  // The test is that one byte can be written. No answer is awaited, so success says nothing about
  // a device at the other end.
  return comm.Write("?") == 1;
}

bool TFConfig::ConnectGateway(const TCommunicationPort& port) {
  TGatewayClient& client = controller_.Client();
  client.SetHost(port.Host);
  client.SetPort(uint16_t(port.PortNo));
  // The base client takes just a host and a port; login and password go to it only when it is a
  // TEthClient.
  if (auto* eth = dynamic_cast<TEthClient*>(&client)) {
    eth->SetLogin(port.User);
    eth->SetPassword(port.Password);
  }
  return client.Connect();
}

void TFConfig::BOkClick() {
  // With nothing chosen OK does nothing and the dialog stays. The second test stops a click that
  // arrives while the events of an earlier one are still being run.
  if (!chosen_ || working_) return;
  if (displayed_) SavePort(*displayed_);
  TCommunicationPort& chosen = *chosen_;
  // Read before StopController disconnects the link, to know whether to start it again at the end.
  const bool wasActive = controller_.Active;
  bool ok = false;
  {
    // Lasts for this block only. It has to be undone before accept(), because done() returns at
    // once while working_ is set and the dialog would not close.
    const QScopedValueRollback<bool> working(working_, true);
    prompts_.SetBusyCursor(true);
    StopController();
    // Set after the old link has stopped and before the new one opens.
    controller_.PortKind = chosen.PortKind;
    controller_.ConnectionName = chosen.Name;
    if (chosen.PortKind == pkGateway) {
      ok = ConnectGateway(chosen);
    } else {
      controller_.MCS = chosen.PortKind == pkModem ? chosen.IsModem : 0;
      ok = OpenSerial(chosen);
    }
    prompts_.SetBusyCursor(false);
    if (!ok) {
      controller_.MCS = 0;
      prompts_.ShowWarning(
          QString::fromUtf8("Próba rozpoczęcia komunikacji poprzez ") + chosen.Name +
          QString::fromUtf8(" nie powiodła się.\r\n") +
          QString::fromUtf8("Proszę spróbować połoczenia za pośrednictwem innego portu."));
      return;
    }
    prompts_.ShowInformation(QString::fromUtf8("Od teraz komunikacja odbywa się poprzez ") +
                             chosen.Name);
    // Reached only after a successful opening, so a port that failed is not saved as the link's
    // configuration here.
    controller_.SaveConfig();
  }
  accept();
  // Polling resumes after the dialog has closed, and only if the link was active when OK was
  // pressed.
  if (wasActive) controller_.Connect();
}

// ---- "Zaawansowane" -----------------------------------------------------------------------

void TFConfig::BEthAdvencedClick() {
  // Works on the displayed entry, not the chosen one: a gateway can be administered while the link
  // is set to a serial port.
  TCommunicationPort* entry = displayed_;
  if (!entry || entry->PortKind != pkGateway || working_) return;
  auto* client = dynamic_cast<TEthClient*>(&controller_.Client());
  if (!client) return;
  const QScopedValueRollback<bool> working(working_, true);
  prompts_.SetBusyCursor(true);
  const bool wasActive = controller_.Active;
  // The kind and name are borrowed for the session with the gateway and put back below, so both
  // are copied before anything changes.
  const uint8_t kind = controller_.PortKind;
  const QString name = controller_.ConnectionName;
  controller_.Disconnect();
  PumpUntil(
      [this] { return !controller_.PollTimer.isActive() && !controller_.AnswerTimer.isActive(); },
      kStopWaitMs);
  // The link stays paused while the pages use the client, until its own kind and name are back.
  controller_.SetPaused(true);
  controller_.PortKind = pkGateway;
  controller_.ConnectionName = entry->Name;
  client->SetHost(entry->Host);
  client->SetPort(uint16_t(entry->PortNo));
  client->SetLogin(entry->User);
  client->SetPassword(entry->Password);
  if (EthLog) EthLog->AppendLine("Srv Host : " + entry->Host, clBlue);
  const bool connected = client->Connect();
  prompts_.SetBusyCursor(false);
  if (connected) {
    // Answers nobody waits for are of no use while the pages talk to the gateway.
    client->OnCommand = [](const QByteArray&) {};
    const QString folder = mainCfg_.ReadString("System", "UpdateFilesPath", QString());
    // Blocks until the administration dialog closes. Production mode adds the page for compiling
    // update files to the other three.
    const QString chosenFolder = OpenAdvanced(*client, ProductionMode ? 255 : 7, folder);
    mainCfg_.WriteString("System", "UpdateFilesPath", chosenFolder);
  } else {
    prompts_.ShowWarning(QString::fromUtf8(
        "Odmowa dostępu za strony serwera\r\nSprawdź ustawienia i spróbuj ponownie"));
  }
  // Cleared on both paths, so the empty handler does not remain on the client after the pages are
  // gone.
  client->OnCommand = nullptr;
  // Administering the gateway does not switch the link to it: a link over another port gets
  // that port back (the gateway connection ends while the link still counts as the gateway's,
  // so the link is marked inactive with it).
  if (kind != pkGateway) client->Disconnect();
  controller_.PortKind = kind;
  controller_.ConnectionName = name;
  // The pause is lifted before Connect, and both come after the kind and name are restored, so the
  // link resumes as what it was.
  controller_.SetPaused(false);
  if (wasActive) controller_.Connect();
}

// ---- closing ------------------------------------------------------------------------------

void TFConfig::done(int result) {
  if (working_) return;  // OK or the gateway administration is still at work
  if (displayed_) SavePort(*displayed_);
  // The chosen entry may differ from the displayed one; when they are the same it has just been
  // saved.
  if (chosen_ && chosen_ != displayed_) SavePort(*chosen_);
  SaveLayout(mainCfg_, this);
  QDialog::done(result);
}

}  // namespace scopera
