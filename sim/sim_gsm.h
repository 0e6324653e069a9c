#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QSocketNotifier;

namespace kvrsim {

// A GSM modem as a USB stick or an RS-232 modem presents it, for SMS in text mode: commands end
// with CR, echo is on until ATE0. It knows AT, ATE0/ATE1, ATI, AT+CPIN? and AT+CPIN="PIN" (three
// wrong PINs lock the card: "+CPIN: SIM PUK"), AT+CMGF=0/1 and AT+CMGF?, AT+CREG?, AT+CSCS=...,
// and AT+CMGS="NUMBER": "> ", then the text up to Ctrl-Z (sent: "+CMGS: <n>" and OK) or Escape
// (dropped: OK). Without a SIM, with the card locked, in PDU mode or without the network it
// answers as a modem does: "+CME ERROR: 10", "+CMS ERROR: 311", "+CMS ERROR: 304",
// "+CMS ERROR: 331".
class TSimGsm {
 public:
  // What the modem writes back for the bytes it got.
  QByteArray Feed(const QByteArray& bytes);

  QByteArray Pin;  // the SIM asks for it until given; empty: no PIN
  bool SimInserted = true;
  bool NetworkUp = true;
  bool Silent = false;  // answers nothing, as a modem that hangs
  // A message handed to the network.
  std::function<void(const QByteArray& number, const QByteArray& text)> OnMessage;
  std::function<void(const QString&)> OnLog;

  static constexpr int kMaxPinTries = 3;

 private:
  QByteArray Command(const QByteArray& line);
  QByteArray Ended(char end);  // Ctrl-Z or Escape after a text
  bool Locked() const { return !Pin.isEmpty() && !unlocked_; }

  bool echo_ = true;
  bool textMode_ = false;  // modems start in PDU mode
  bool unlocked_ = false;
  int wrongPins_ = 0;
  int reference_ = 0;
  bool typing_ = false;  // after "> ": the text of a message
  QByteArray number_;
  QByteArray line_;
  QByteArray text_;
};

// Serves a TSimGsm on a descriptor (a pty's master side).
class TSimGsmLine : public QObject {
  Q_OBJECT

 public:
  TSimGsmLine(TSimGsm& modem, int fd, QObject* parent = nullptr);

 private:
  void ReadReady();

  TSimGsm& modem_;
  int fd_;
  QSocketNotifier* notifier_;
  QTimer reopenTimer_;
};

}  // namespace kvrsim
