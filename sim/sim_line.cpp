/*
 * Turns the raw byte stream of a descriptor into request frames and modem commands, and paces what
 * goes back. ReadReady feeds each byte to Take, whose state machine hands a finished frame to
 * FrameDone and a finished command to CommandDone; both queue their replies through Send. SendDue
 * moves due entries from pending_ to tx_, and Flush writes tx_ as far as the descriptor accepts.
 * Due times and the connect moment share clock_.
 */
#include "sim_line.h"

#include <errno.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace kvrsim {

namespace {
// Modbus ASCII frames are at most 513 characters; anything longer is noise that lost its CR LF.
constexpr int kMaxFrame = 520;
constexpr int kMaxCommand = 80;
// Answers nobody reads pile up no further than this.
constexpr int kMaxBacklog = 64 * 1024;
// A line whose far end went away is looked at again this often.
constexpr int kReopenMs = 500;
}  // namespace

// The loop counts accepted bytes, so a drawn ':' is replaced by another draw and the length stays
// 16 + (0 to 32), that is 16 to 48 bytes.
QByteArray Noise(std::mt19937& random) {
  QByteArray bytes;
  const int n = 16 + int(random() % 33);
  while (bytes.size() < n) {
    const char c = char(random() & 0xFF);
    if (c != ':') bytes.append(c);
  }
  return bytes;
}

TSimLine::TSimLine(TSimPlant& plant, int fd, QObject* parent)
    : QObject(parent),
      plant_(plant),
      fd_(fd),
      readNotifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
      writeNotifier_(new QSocketNotifier(fd, QSocketNotifier::Write, this)) {
  clock_.start();
  // An idle descriptor is nearly always writable, so this notifier would fire without pause; Flush
  // turns it on only while bytes are left over.
  writeNotifier_->setEnabled(false);
  connect(readNotifier_, &QSocketNotifier::activated, this, &TSimLine::ReadReady);
  connect(writeNotifier_, &QSocketNotifier::activated, this, &TSimLine::Flush);
  sendTimer_.setSingleShot(true);
  sendTimer_.setTimerType(Qt::PreciseTimer);
  connect(&sendTimer_, &QTimer::timeout, this, &TSimLine::SendDue);
  reopenTimer_.setSingleShot(true);
  reopenTimer_.setInterval(kReopenMs);
  connect(&reopenTimer_, &QTimer::timeout, this, [this] { readNotifier_->setEnabled(true); });
}

TSimLine::~TSimLine() = default;

void TSimLine::UseModem(int connectDelayMs) {
  modem_ = std::make_unique<TSimModem>();
  connectDelayMs_ = connectDelayMs;
}

void TSimLine::Log(const QString& text) {
  if (OnLog) OnLog(text);
}

void TSimLine::ReadReady() {
  char buffer[512];
  const ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n > 0) {
    if (OnReceived) OnReceived(QByteArray(buffer, int(n)));
    for (ssize_t i = 0; i < n; ++i) Take(buffer[i]);
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // End of file or a hang-up: the notifier would fire without pause, so rest and look again.
  readNotifier_->setEnabled(false);
  reopenTimer_.start();
}

// Commands are recognised only from Idle, so a hex digit 'A' inside a frame does not start one.
void TSimLine::Take(char c) {
  switch (state_) {
    case TState::Idle:
      if (c == ':') {
        rx_ = ":";
        state_ = TState::Frame;
      } else if (modem_ && (c == 'A' || c == 'a')) {
        rx_ = QByteArray(1, c);
        state_ = TState::Command;
      }
      return;
    case TState::Frame:
      if (c == ':') {
        rx_ = ":";  // a new start: the frame before it was cut off
      } else if (c == '\r') {
        state_ = TState::FrameCr;
      } else if (c == '\n' || rx_.size() >= kMaxFrame) {
        state_ = TState::Idle;
      } else {
        rx_.append(c);
      }
      return;
    case TState::FrameCr:
      if (c == '\n') {
        state_ = TState::Idle;
        FrameDone();
        return;
      }
      // A CR without its LF spoils the frame, but the byte after it may itself open a new one, so
      // it goes through Take again from Idle.
      state_ = TState::Idle;
      Take(c);
      return;
    case TState::Command:
      if (c == '\r' || c == '\n') {
        state_ = TState::Idle;
        CommandDone();
      } else if (rx_.size() == 1 && c != 'T' && c != 't') {
        state_ = TState::Idle;  // an 'A' of noise
        Take(c);
      } else if (c == ':' || rx_.size() >= kMaxCommand) {
        state_ = TState::Idle;
        Take(c);
      } else {
        rx_.append(c);
      }
      return;
  }
}

void TSimLine::FrameDone() {
  const QByteArray frame = rx_ + "\r\n";
  if (modem_ && (!modem_->Connected() || clock_.elapsed() < connectedAtMs_)) {
    Log("frame ignored: the modem is not connected");
    return;
  }
  TServeNote note;
  const QByteArray answer = plant_.Serve(frame, &note);
  if (answer.isEmpty()) {
    Log(note.Text());
    return;
  }
  // Asked only when there is an answer, so requests met with silence do not use up a turn.
  const TAnswerPacing::TTurn turn = Pacing.Next();
  note.LateMs = turn.ExtraMs;
  note.Twice = turn.Twice;
  Log(note.Text());
  Send(answer, AnswerDelayMs + turn.ExtraMs);
  if (turn.Twice) Send(answer, AnswerDelayMs + turn.ExtraMs + TAnswerPacing::kRepeatGapMs);
}

void TSimLine::CommandDone() {
  const bool wasConnected = modem_->Connected();
  QByteArray reply;
  if (modem_->Feed(rx_, &reply) != TSimModem::TAction::Reply) return;  // data while online
  int delay = AnswerDelayMs;
  if (!wasConnected && modem_->Connected()) {
    // Dialling and the carrier take a while on a real line; the station waits for the reply.
    delay = connectDelayMs_;
    // Dialling at 1000 with a delay of 500 sets this to 1500; FrameDone drops frames until then,
    // though the modem already reports being connected.
    connectedAtMs_ = clock_.elapsed() + delay;
  }
  Log(QString("modem %1 -> %2")
          .arg(QString::fromLatin1(rx_), QString::fromLatin1(reply.trimmed())));
  Send(reply, delay);
}

void TSimLine::Send(const QByteArray& bytes, int delayMs) {
  qint64 due = clock_.elapsed() + std::max(0, delayMs);
  // Never earlier than the entry before it, which keeps pending_ sorted: behind one due at 1700, a
  // reply due at 102 also waits until 1700.
  if (!pending_.empty()) due = std::max(due, pending_.back().dueMs);
  pending_.push_back({due, bytes});
  // A running timer already aims at the front entry, which a new one cannot precede.
  if (!sendTimer_.isActive() || pending_.size() == 1)
    sendTimer_.start(int(std::max<qint64>(0, pending_.front().dueMs - clock_.elapsed())));
}

void TSimLine::SendDue() {
  const qint64 now = clock_.elapsed();
  while (!pending_.empty() && pending_.front().dueMs <= now) {
    // Over the limit the whole entry is dropped, so no partial frame is queued.
    if (tx_.size() + pending_.front().bytes.size() <= kMaxBacklog) tx_ += pending_.front().bytes;
    pending_.pop_front();
  }
  Flush();
  if (!pending_.empty()) sendTimer_.start(int(std::max<qint64>(0, pending_.front().dueMs - now)));
}

void TSimLine::Flush() {
  while (!tx_.isEmpty()) {
    const ssize_t n = ::write(fd_, tx_.constData(), size_t(tx_.size()));
    if (n > 0) {
      tx_.remove(0, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) tx_.clear();  // nobody on the line: what is said is lost
    break;
  }
  // On EAGAIN the rest stays in tx_ and the notifier calls back when there is room.
  writeNotifier_->setEnabled(!tx_.isEmpty());
}

}  // namespace kvrsim
