#pragma once

#include <QDate>
#include <QString>
#include <atomic>
#include <vector>

#include "notify/notify_event.h"
#include "notify/notify_settings.h"

namespace scopera {

// One message as it goes out: its events and what its texts need.
struct TOutgoing {
  QString Id;  // the same through every attempt: receivers can tell a repeat
  QString Station;
  std::vector<TNotifyEvent> Events;
  QDate Today;  // times of other days show their date
};

// How an attempt ended: the peer's own words and what they mean for the operator.
struct TSendResult {
  bool Ok = false;
  QString Answer;  // the server's or the modem's last words ("535 5.7.8 ...", "+CMS ERROR: 331")
  QString Plain;   // in plain Polish: "Serwer odrzucił użytkownika lub hasło."
};

// A way to reach a recipient: e-mail, SMS through a GSM modem, a web hook. Send blocks until the
// peer has taken the message or the attempt failed, within the channel's own time limits; it
// runs on the sender's thread, never on the window's. `stop`, set from another thread, ends an
// attempt early (the station is closing).
class TNotifyChannel {
 public:
  virtual ~TNotifyChannel() = default;
  virtual TSendResult Send(const TNotifyRecipient& to, const TOutgoing& message,
                           const std::atomic<bool>& stop) = 0;
};

}  // namespace scopera
