#pragma once

#include <QString>
#include <functional>

#include "platform/date_time.h"

namespace scopera {

class TIniFile;
class TKVRDevice;
class TOperatorPrompts;
class TStorageMonitor;

// What a device needs of the link that owns it, and no more: where its sample file lives, how
// large it may grow, how often a sample is taken, where faults are reported and whom to ask.
// The controller is the one host; the settings are its own, kept in Main.cfg.
class TDeviceHost {
 public:
  virtual ~TDeviceHost() = default;

  // A fault of the storage, dated, in the controller's error log.
  virtual void LogError(const QString& text) = 0;
  // Main.cfg, where the operator may ask for a file to be sorted at its next open.
  virtual TIniFile& MainCfg() const = 0;

  QString SampleFolder = "monitoring/";
  TDateTime SavePeriod = kOneSecond;
  int FileSize = 10485760;
  bool NoMonitoringData = false;  // sample files start empty at every open
  // A file of more records than this that must be read whole at its open is read off the
  // window's thread; a smaller one is read at once (it takes less than a frame).
  int SyncCheckRecords = 65536;
  // How long samples wait in memory for a file being checked; later ones are skipped, with a
  // line in the log (Main.cfg System/SampleHoldTime, seconds).
  int SampleHoldMs = 30 * 60 * 1000;
  // A sample has just been taken for the device's sample file (written, or waiting while the
  // file is checked); the record is its Sample.
  std::function<void(TKVRDevice* device)> OnSampleRecorded;
  TOperatorPrompts* Prompts = nullptr;
  TStorageMonitor* StorageMonitor = nullptr;
};

}  // namespace scopera
