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
  // A sample has just been written to the device's sample file; the record is its Sample.
  std::function<void(TKVRDevice* device)> OnSampleRecorded;
  TOperatorPrompts* Prompts = nullptr;
  TStorageMonitor* StorageMonitor = nullptr;
};

}  // namespace scopera
