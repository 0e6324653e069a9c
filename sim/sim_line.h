#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <random>

#include "answer_pacing.h"
#include "sim_modem.h"
#include "sim_plant.h"

class QSocketNotifier;

namespace kvrsim {

// A burst of line noise: any byte but ':', so it never passes for the start of a frame.
QByteArray Noise(std::mt19937& random);

// Serves the plant on a descriptor that carries a serial line: a pty master, a tty, or one end
// of a socket pair. Request frames run from ':' to CR LF and may arrive in any pieces; bytes
// outside a frame are line noise and are dropped. With a modem, lines starting with "AT" (ended
// by CR or LF) are modem commands, and frames pass only once the modem has connected.
class TSimLine : public QObject {
  Q_OBJECT

 public:
  // The descriptor stays the caller's; it should be non-blocking.
  TSimLine(TSimPlant& plant, int fd, QObject* parent = nullptr);
  ~TSimLine() override;

  void UseModem(int connectDelayMs);
  const TSimModem* Modem() const { return modem_.get(); }

  // Bytes out on the line after `delayMs`, in order after anything already due.
  void Send(const QByteArray& bytes, int delayMs = 0);

  int AnswerDelayMs = 2;
  TAnswerPacing Pacing;  // late and doubled answers
  // One line per request or modem command, for --verbose.
  std::function<void(const QString&)> OnLog;
  // Every byte read from the line, noise included, as it arrives.
  std::function<void(const QByteArray&)> OnReceived;

 private:
  enum class TState { Idle, Frame, FrameCr, Command };

  void ReadReady();
  void Take(char c);
  void FrameDone();
  void CommandDone();
  void SendDue();
  void Flush();
  void Log(const QString& text);

  TSimPlant& plant_;
  int fd_;
  QSocketNotifier* readNotifier_;
  QSocketNotifier* writeNotifier_;
  QTimer sendTimer_;
  QTimer reopenTimer_;
  QElapsedTimer clock_;

  TState state_ = TState::Idle;
  QByteArray rx_;
  struct TPending {
    qint64 dueMs;
    QByteArray bytes;
  };
  std::deque<TPending> pending_;
  QByteArray tx_;

  std::unique_ptr<TSimModem> modem_;
  int connectDelayMs_ = 0;
  qint64 connectedAtMs_ = 0;  // CONNECT has gone out; frames before it are not passed on
};

}  // namespace kvrsim
