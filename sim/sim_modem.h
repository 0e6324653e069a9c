#pragma once

#include <QByteArray>

namespace kvrsim {

// A Hayes modem in front of the bus. Until it is connected it answers commands: "OK" to ATH0
// (and to any other AT line), "CONNECT 9600" to ATDT...; once connected, text passes through to
// the bus until ATH0 hangs up.
class TSimModem {
 public:
  enum class TAction { Reply, PassThrough };

  // What to do with one line the station wrote; `reply` is set for TAction::Reply.
  TAction Feed(const QByteArray& line, QByteArray* reply);
  bool Connected() const { return connected_; }
  QByteArray DialledNumber() const { return number_; }

 private:
  bool connected_ = false;
  QByteArray number_;
};

}  // namespace kvrsim
