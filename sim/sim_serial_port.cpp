/*
 * Plays a serial port in memory: Write cuts the outgoing text into lines for the modem or the bus,
 * and timers bring the replies back through Deliver and Inject into rx_, where Read collects them.
 * Replies to a Write are therefore announced from the event loop, not from inside the call. The
 * bus and the modem are borrowed and must outlive the port's use of them.
 */
#include "sim_serial_port.h"

#include <QTimer>

#include <cstring>

namespace kvrsim {

using namespace scopera;

TSimSerialPort::TSimSerialPort(TSimBus& bus, QObject* parent) : QObject(parent), bus_(bus) {}

bool TSimSerialPort::Open() {
  if (open_ || FailOpen) return false;
  open_ = true;
  if (OnCommEvent) OnCommEvent(0xFFFFFFFF, 0);
  return true;
}

void TSimSerialPort::Close() {
  open_ = false;
  rx_.clear();
  pendingRequest_.clear();
}

void TSimSerialPort::SetPort(int port) {
  if (!open_ && port >= 1 && port <= 24) port_ = port;
}

void TSimSerialPort::SetByteSize(int bits) {
  if (bits >= 3 && bits <= 8) byteSize_ = bits;
}

int TSimSerialPort::Write(const QByteArray& text) {
  if (!open_ || FailWrite) return 0;
  ++Writes;
  LastWritten = text;
  pendingRequest_ += text;
  int end;
  // A request may come in pieces; text after the last CR LF waits for the next Write.
  while ((end = pendingRequest_.indexOf("\r\n")) >= 0) {
    const QByteArray line = pendingRequest_.left(end + 2);
    pendingRequest_.remove(0, end + 2);
    QByteArray reply;
    if (Modem && Modem->Feed(line, &reply) == TSimModem::TAction::Reply) {
      QTimer::singleShot(ModemDelayMs, this, [this, reply] { Deliver(reply); });
      continue;
    }
    if (Drops && Drops(line)) continue;
    const QByteArray answer = bus_.Serve(line);
    if (answer.isEmpty()) continue;
    const TAnswerPacing::TTurn turn = Pacing.Next();
    const int delay = AnswerDelayMs + turn.ExtraMs;
    QTimer::singleShot(delay, this, [this, answer] { Deliver(answer); });
    if (turn.Twice)
      QTimer::singleShot(delay + TAnswerPacing::kRepeatGapMs, this,
                         [this, answer] { Deliver(answer); });
  }
  return int(text.size());
}

void TSimSerialPort::Deliver(const QByteArray& text) {
  // A reply timer can fire after Close; its text is then dropped.
  if (!open_) return;
  // With ChunkSize 4, ten characters arrive as 4, 4 and 2.
  const int step = ChunkSize > 0 ? ChunkSize : int(text.size());
  for (int at = 0; at < text.size(); at += step) {
    Inject(text.mid(at, step));
  }
}

void TSimSerialPort::Inject(const QByteArray& text) {
  if (!open_) return;
  rx_ += text;
  // Reports all the characters waiting, not just the new ones.
  if (OnCharReceived) OnCharReceived(int(rx_.size()));
}

int TSimSerialPort::Read(char* buffer, int length) {
  const int n = qMin(length, int(rx_.size()));
  if (n <= 0) return 0;
  std::memcpy(buffer, rx_.constData(), size_t(n));
  rx_.remove(0, n);
  return n;
}

}  // namespace kvrsim
