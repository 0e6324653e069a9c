#pragma once

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

#include "platform/ini_file.h"
#include "platform/shutdown_signals.h"
#include "service_log.h"
#include "service_prompts.h"
#include "station/station.h"
#include "station/station_listener.h"

namespace scopera {

class TNotifications;

// The station without a window, as the service runs it: the start-up of the desktop station
// without its dialogs and windows, the log for journald, SIGTERM and SIGINT for a clean stop,
// SIGHUP for the logs only, and systemd told of readiness, status and life. The alarm
// notifications run here as at the desktop, set up there in "Powiadomienia...".
class TStationService : public QObject, public TStationListener {
  Q_OBJECT

 public:
  // The program folder's lock is already taken.
  TStationService();
  ~TStationService() override;

  // Start-up; then the event loop runs until a stop.
  void Start();
  // Ends the run cleanly; again after a wait of the link has returned, if one is under way.
  void Stop(const QString& why);

  TStation& Station() { return station_; }

  // TStationListener
  void AlarmEvent(TKVRDevice& device, TChangeFlags flags, bool anyAlarm, bool recorded) override;
  void LinkChanged(bool active) override;

 private:
  void Signal(int signal);
  void WatchdogTick();
  QString StatusText() const;
  void StartNotifications();

  TServiceLog log_;
  TServicePrompts prompts_;
  TIniFile mainCfg_;
  TStation station_;
  TShutdownSignals signals_;
  QTimer watchdog_;
  std::map<int, QString> groups_;                  // by address, from tree.dtf
  std::unique_ptr<TNotifications> notifications_;  // a listener of station_
  bool stopRequested_ = false;
};

}  // namespace scopera
