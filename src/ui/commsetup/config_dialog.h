#pragma once

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <functional>
#include <memory>
#include <vector>

#include "commsetup/communication_port.h"
#include "commsetup/port_catalogue.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace scopera {

class TController;
class TCredentialStore;
class TEthClient;
class TEthLog;
class TIniFile;
class TOperatorPrompts;

// "Ustawienia połączenia": how the station reaches the controllers. The tree lists the serial
// ports, the modems and the gateway; the panel beside it edits the settings of the entry shown
// (kept in com.cfg), a double click chooses the entry to use, and OK switches the link to it
// and tests it. A port the system does not list (a pty, say) is added by its device path.
class TFConfig : public QDialog {
  Q_OBJECT

 public:
  TFConfig(TController& controller, TIniFile& mainCfg, TOperatorPrompts& prompts,
           TCredentialStore& credentials, QWidget* parent = nullptr);
  ~TFConfig() override;

  // Where the system's serial ports come from; tests hand their own list.
  std::function<QList<TSystemPort>()> SystemPorts = SystemSerialPorts;
  // The "advsrv" and "prod" switches: the "Zaawansowane" button, and all pages of the gateway
  // administration.
  bool AdvancedServer = false;
  bool ProductionMode = false;
  TEthLog* EthLog = nullptr;
  // Opens the gateway administration on a connected client; returns the update-files folder
  // as the operator left it. Tests put a stand-in here.
  std::function<QString(TEthClient& client, int pageMask, const QString& folder)> OpenAdvanced;

  void EnumeratePorts();
  void SelectCurrent();
  void LoadPort(TCommunicationPort& port);
  void SavePort(const TCommunicationPort& port);
  // The menu entry: the list built anew (an adapter plugged in since shows up), the current
  // entry marked, the dialog shown. True when OK switched the link.
  bool Execute();

  // A port by its device path, added to the tree, shown and chosen; false with a warning when
  // it is no terminal device.
  bool AddDevicePort(const QString& devicePath);

  // Handlers.
  void TVPortsClick(QTreeWidgetItem* item);
  void TVPortsDblClick(QTreeWidgetItem* item);
  void BOkClick();
  void BEthAdvencedClick();
  void BAddPortClick();

  TCommunicationPort* Displayed() const { return displayed_; }
  TCommunicationPort* Chosen() const { return chosen_; }
  int EntryCount() const { return int(entries_.size()); }
  TCommunicationPort* Entry(int index) const { return entries_[size_t(index)].get(); }
  QTreeWidgetItem* ItemOf(const TCommunicationPort* port) const;

  QTreeWidget* TVPorts;
  QGroupBox* PSerial;
  QComboBox* CB_BaudRate;
  QComboBox* CB_ByteSize;
  QComboBox* CB_Parity;
  QComboBox* CB_StopBits;
  QGroupBox* PEthernet;
  QLineEdit* EEthAddress;
  QLineEdit* EEthPort;
  QLineEdit* EEthLogin;
  QLineEdit* EEthPassword;
  QCheckBox* CB_SavePassword;
  QPushButton* BEthAdvenced;
  QLabel* LDevice;
  // Shown while the stored gateway password cannot be read.
  QLabel* LPasswordUnread;
  QPushButton* BAddPort;
  QPushButton* BOk;
  QPushButton* BCancel;

  static constexpr int kStopWaitMs = 10000;

 protected:
  void done(int result) override;

 private:
  TCommunicationPort* AddEntry(const TCommunicationPort& port, QTreeWidgetItem* group);
  QTreeWidgetItem* AddGroup(const QString& caption, int image);
  TCommunicationPort* EntryOf(const QTreeWidgetItem* item) const;
  void Choose(TCommunicationPort* port);
  void ShowPanel(TCommunicationPort* port);
  void FillSerialPanel(const TCommunicationPort& port);
  void FillGatewayPanel(const TCommunicationPort& port);
  void StopController();
  bool OpenSerial(TCommunicationPort& port);
  bool ConnectGateway(const TCommunicationPort& port);
  QString ItemText(const TCommunicationPort& port) const;

  TController& controller_;
  TIniFile& mainCfg_;
  TOperatorPrompts& prompts_;
  std::unique_ptr<TIniFile> comCfg_;
  std::unique_ptr<TComConfig> comConfig_;
  std::unique_ptr<TPortMap> portMap_;
  std::unique_ptr<TPortCatalogue> catalogue_;
  QList<QPixmap> images_;
  std::vector<std::unique_ptr<TCommunicationPort>> entries_;
  TCommunicationPort* displayed_ = nullptr;
  TCommunicationPort* chosen_ = nullptr;
  bool filling_ = false;  // the panel is being filled: its change handlers stay quiet
  bool working_ = false;  // OK or "Zaawansowane" runs
};

}  // namespace scopera
