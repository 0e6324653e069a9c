#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "link/change_flags.h"
#include "link/link_views.h"

namespace scopera {

class TAlarmLog;
class TController;
class TFirstRun;
class TGatewayClient;
class TIniFile;
class TJournal;
class TKVRDevice;
class TMqttPublisher;
class TOperatorPrompts;
class TSerialPort;
class TSessionGuard;
class TStationListener;

// The station without its windows: the controller on the program folder's settings, the
// records of every device report (alarm log and history, MQTT publishing), the checksums at
// start, the connection watch and the shutdown. The desktop window and the service each run
// one; whatever else must hear a report, the link or the start and stop listens here.
//
// The start-up goes in this order, with whatever the owner does in between:
// CreateController, OpenLink, the devices (LoadTree, or the desktop's tree window), ScanBus when
// asked, ApplyStoredSettings, VerifyDataFiles, ReportStarted. PrepareStop and Stop end it.
class TStation : public QObject, public TLinkShell {
  Q_OBJECT

 public:
  // `session` is who is logged in; none (the service) records nobody.
  TStation(TIniFile& mainCfg, TOperatorPrompts& prompts, TSessionGuard* session = nullptr,
           QObject* parent = nullptr);
  ~TStation() override;

  // The alarm records, the journal and the controller on the sample folder Monitoring/, with
  // its reports coming here. The owner may hang its views on the controller before OpenLink.
  TController& CreateController(std::unique_ptr<TSerialPort> comm,
                                std::unique_ptr<TGatewayClient> client);
  // The communication settings of Main.cfg, the publisher on its settings, the link opened and
  // the connection watch started.
  void OpenLink();
  // The devices of tree.dtf, without the tree (the service): each with its sample file and its
  // identification queued. Returns how many.
  int LoadTree(const QString& path);
  // An identification request for every address of the range; the answers create the devices.
  void ScanBus(int first, int last);
  // "Zapisz do pliku", the save period and the file size as Main.cfg holds them.
  void ApplyStoredSettings();
  // The checksums of the guarded files: a fresh installation stores them, afterwards every
  // difference is recorded and the checksum stored anew.
  void VerifyDataFiles();
  // The start-up is done; the listeners hear it.
  void ReportStarted();

  // False while the link waits with events running further down the stack: the link is told
  // to go down and the owner asks again once the wait has returned.
  bool PrepareStop();
  // The listeners hear the stop, the link closes, the controller is waited for, the publisher
  // sends what waits and "offline", and the controller goes with its devices. Once only.
  void Stop();
  bool Stopping() const { return stopping_; }

  // Every report of a device: the listeners, the publisher, and for an alarm change or an
  // unanswered poll the alarm records.
  void DeviceUpdated(TKVRDevice* device, TChangeFlags flags);
  // Some device's alarm word is not 0.
  bool AnyAlarm() const;
  // The name a device is published and logged under (see DeviceName).
  QString NameOf(const TKVRDevice& device) const;

  // The connection watch: every 15 s a link that is down is opened again.
  void SetLinkWatch(bool on);
  bool LinkWatched() const { return linkWatch_.isActive(); }
  void LinkWatchTick();

  // The poll cycle moved on since the last call, or the link is down and there is no cycle to
  // move (the connection watch retries): the watchdog's sign of life. A cycle stuck in a wait
  // that never returns stops turning, and the service stops telling systemd it lives.
  bool CycleTurned();

  void AddListener(TStationListener* listener);
  void RemoveListener(TStationListener* listener);

  TController* Controller() const { return controller_.get(); }
  TAlarmLog* AlarmLog() const { return alarmLog_.get(); }
  TJournal* Journal() const { return journal_.get(); }
  TMqttPublisher* Publisher() const { return publisher_.get(); }
  TIniFile& MainCfg() const { return cfg_; }

  // TLinkShell: the controller stops its timers once the stop has begun.
  bool Closing() const override { return stopping_; }

  // Every device's sample file starts empty ("nomon").
  bool NoMonitoringData = false;
  // The name a device goes by where the station publishes it: the desktop's tree node. Unset,
  // the name tree.dtf gave it, or its own.
  std::function<QString(const TKVRDevice&)> DeviceName;

  static constexpr int kLinkWatchMs = 15000;

 private:
  void StartPublisher();
  void LinkStateChanged(int state);
  template <typename Call>
  void Tell(Call call);

  TIniFile& cfg_;
  TOperatorPrompts& prompts_;
  TSessionGuard* session_;
  std::unique_ptr<TAlarmLog> alarmLog_;
  std::unique_ptr<TJournal> journal_;
  std::unique_ptr<TFirstRun> firstRun_;
  std::unique_ptr<TController> controller_;
  std::unique_ptr<TMqttPublisher> publisher_;
  std::vector<TStationListener*> listeners_;
  std::map<int, QString> treeNames_;  // by address, from tree.dtf (LoadTree)
  QTimer linkWatch_;
  uint64_t lastTurns_ = 0;
  bool alarmRecordFailed_ = false;
  bool stopping_ = false;
};

}  // namespace scopera
