#pragma once

#include "link/change_flags.h"

namespace scopera {

class TKVRDevice;

// What passes through the station, for those who act on it besides the station's own records:
// the desktop's windows, alarm notifications. Each call comes on the main thread, in the order
// the listeners were added; a listener does only its own part and leaves the records to the
// station.
class TStationListener {
 public:
  virtual ~TStationListener() = default;
  // The start-up is done (devices loaded, checksums checked): the station keeps watch.
  virtual void StationStarted() {}
  // Every non-empty report of a device, before the station records it.
  virtual void DeviceReported(TKVRDevice& /*device*/, TChangeFlags /*flags*/) {}
  // An alarm change or an unanswered poll of `device`, after Alarm.log and data.dsh were
  // written (`recorded` false when the disk refused them). `anyAlarm`: some device's alarm word
  // is not 0 now, not only this one's.
  virtual void AlarmEvent(TKVRDevice& /*device*/, TChangeFlags /*flags*/, bool /*anyAlarm*/,
                          bool /*recorded*/) {}
  // The link came up or went down.
  virtual void LinkChanged(bool /*active*/) {}
  // The shutdown begins; the link is still up and the devices are still there.
  virtual void StationStopping() {}
};

}  // namespace scopera
