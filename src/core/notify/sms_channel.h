#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "notify/notify_channel.h"

class QSerialPort;

namespace scopera {

// SMS through a GSM modem on a serial port of its own (a USB stick or a modem on RS-232, never
// the bus's port), in text mode: AT; the PIN when the SIM asks for it (AT+CPIN); AT+CMGF=1; the
// network registration (AT+CREG?); AT+CMGS with the number, the text and Ctrl-Z; "+CMGS:" is
// success. The port is opened for each message and closed after it, so a stick that was pulled
// out and put back works again. A PIN the SIM refused is not offered again until the settings
// change: three wrong ones would lock the card.
class TSmsChannel : public TNotifyChannel {
 public:
  // `device` is the modem's device path, already looked up (ModemDevicePath).
  TSmsChannel(TModemSettings modem, QString device);
  ~TSmsChannel() override;
  TSendResult Send(const TNotifyRecipient& to, const TOutgoing& message,
                   const std::atomic<bool>& stop) override;

  // The time a modem has for an answer and for the network to take a message.
  int AnswerMs = 3000;
  int SubmitMs = 60000;

 private:
  struct TReply {
    bool Done = false;  // a final result came
    bool Ok = false;    // ... and it was OK (or the awaited text)
    QByteArray Text;    // what the modem said, without the echo of the command
    QString Last;       // its last line
    QString Info;       // its last line that is not a bare OK: what the modem had to say
  };

  TSendResult Fail(const QString& plain, const QString& answer = QString());
  // Writes the command (CR ended) and reads until OK, ERROR, "+CME ERROR", "+CMS ERROR" or
  // `until`, within `limitMs`.
  TReply Command(const QByteArray& command, int limitMs, const QByteArray& until = QByteArray());
  TReply Read(int limitMs, const QByteArray& until);
  bool Write(const QByteArray& bytes);
  TSendResult Unlock();

  TModemSettings modem_;
  QString device_;
  std::unique_ptr<QSerialPort> port_;
  const std::atomic<bool>* stop_ = nullptr;
  bool pinRefused_ = false;
};

// The modem's device: a path as it stands, or "COMn" looked up in Library/ports.map. Empty when
// there is no such port.
QString ModemDevicePath(const QString& port);
// What "+CMS ERROR: n" or "+CME ERROR: n" means, in Polish; empty for codes it does not know.
QString PlainModemError(const QString& line);

}  // namespace scopera
