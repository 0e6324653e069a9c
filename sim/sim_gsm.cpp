/*
 * Plays the modem's side of an AT command dialogue and connects it to a descriptor. TSimGsmLine
 * reads bytes and passes them to Feed, which collects a command line or, while typing_ is set, the
 * text of a message. Command answers a finished line and starts the text after AT+CMGS; Ended
 * closes it and hands the message on. The state lives between calls, so a command may arrive in
 * pieces.
 */
#include "sim_gsm.h"

#include <errno.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QSocketNotifier>

namespace kvrsim {

namespace {
constexpr char kCtrlZ = 0x1A;
constexpr char kEscape = 0x1B;
constexpr int kMaxLine = 256;
constexpr int kMaxText = 1024;
constexpr int kReopenMs = 500;

const QByteArray kOk = "\r\nOK\r\n";
const QByteArray kError = "\r\nERROR\r\n";

QByteArray Reply(const QByteArray& text) {
  return "\r\n" + text + "\r\n" + kOk;
}

QByteArray Unquoted(QByteArray text) {
  text = text.trimmed();
  // Only a pair of quotes is taken off; the size check keeps a lone quote from counting as both.
  if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
    text = text.mid(1, text.size() - 2);
  return text;
}
}  // namespace

QByteArray TSimGsm::Feed(const QByteArray& bytes) {
  // The bytes are lost, but a half-typed line or text stays as it was.
  if (Silent) return QByteArray();
  QByteArray out;
  for (const char c : bytes) {
    if (typing_) {
      if (c == kCtrlZ || c == kEscape) {
        out += Ended(c);
      } else if (c == '\r') {
        // A line break in the text: the modem asks for the next line.
        text_ += '\n';
        out += echo_ ? QByteArray("\r\n> ") : QByteArray("\r\n> ");
      } else if (text_.size() < kMaxText) {
        // Characters past the limit are neither kept nor echoed; the text can still be ended and
        // sent.
        text_ += c;
        if (echo_) out += c;
      }
      continue;
    }
    if (echo_ && c != kEscape) out += c;
    if (c == '\r') {
      const QByteArray line = line_.trimmed();
      line_.clear();
      // A bare CR gets no answer beyond its echo.
      if (!line.isEmpty()) out += Command(line);
    } else if (c != '\n' && c != kEscape && line_.size() < kMaxLine) {
      // LF is skipped, so CR LF ends a command just as CR does. A line over 256 characters is cut
      // and still carried out.
      line_ += c;
    }
  }
  return out;
}

QByteArray TSimGsm::Command(const QByteArray& line) {
  if (OnLog) OnLog("gsm " + QString::fromLatin1(line));
  // Commands match in either case, while arguments are cut from the original line: "AT+CPIN=" and
  // "AT+CMGS=" are both 8 characters long.
  const QByteArray upper = line.toUpper();
  if (!upper.startsWith("AT")) return kError;
  const QByteArray body = upper.mid(2);
  if (body.isEmpty() || body == "Z" || body == "&F") return kOk;
  if (body == "E0" || body == "E1") {
    echo_ = body == "E1";
    return kOk;
  }
  if (body == "I") return Reply("KVR-SIM GSM 1.0");
  if (body == "+CPIN?") {
    if (!SimInserted) return "\r\n+CME ERROR: 10\r\n";
    if (wrongPins_ >= kMaxPinTries) return Reply("+CPIN: SIM PUK");
    return Reply(Locked() ? "+CPIN: SIM PIN" : "+CPIN: READY");
  }
  if (body.startsWith("+CPIN=")) {
    if (!SimInserted) return "\r\n+CME ERROR: 10\r\n";
    // The third wrong PIN is itself still answered with 16; from then on even the right one gets
    // 12, and the card stays locked.
    if (wrongPins_ >= kMaxPinTries) return "\r\n+CME ERROR: 12\r\n";
    if (!Locked()) return "\r\n+CME ERROR: 3\r\n";
    if (Unquoted(line.mid(8)) == Pin) {
      unlocked_ = true;
      return kOk;
    }
    ++wrongPins_;
    return "\r\n+CME ERROR: 16\r\n";
  }
  if (body == "+CMGF=1" || body == "+CMGF=0") {
    textMode_ = body == "+CMGF=1";
    return kOk;
  }
  if (body == "+CMGF?") return Reply(textMode_ ? "+CMGF: 1" : "+CMGF: 0");
  if (body == "+CREG?") {
    if (!SimInserted || Locked()) return Reply("+CREG: 0,0");
    return Reply(NetworkUp ? "+CREG: 0,1" : "+CREG: 0,0");
  }
  if (body.startsWith("+CSCS")) return kOk;
  if (body.startsWith("+CMGS=")) {
    // The network is not checked here: Ended does that once the text is complete.
    if (!SimInserted) return "\r\n+CMS ERROR: 310\r\n";
    if (Locked()) return "\r\n+CMS ERROR: 311\r\n";
    if (!textMode_) return "\r\n+CMS ERROR: 304\r\n";
    static const QRegularExpression number(QStringLiteral("^\\+?[0-9]{1,20}$"));
    const QByteArray n = Unquoted(line.mid(8));
    if (!number.match(QString::fromLatin1(n)).hasMatch()) return "\r\n+CMS ERROR: 304\r\n";
    number_ = n;
    text_.clear();
    // From the next byte on, Feed takes input as text, no longer as commands.
    typing_ = true;
    return "\r\n> ";
  }
  return kError;
}

QByteArray TSimGsm::Ended(char end) {
  typing_ = false;
  if (end == kEscape) return kOk;
  if (!NetworkUp) return "\r\n+CMS ERROR: 331\r\n";
  // Counts only messages that reach the network, so the first one sent is reported as 1.
  ++reference_;
  if (OnMessage) OnMessage(number_, text_);
  return Reply("+CMGS: " + QByteArray::number(reference_));
}

TSimGsmLine::TSimGsmLine(TSimGsm& modem, int fd, QObject* parent)
    : QObject(parent),
      modem_(modem),
      fd_(fd),
      notifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this)) {
  connect(notifier_, &QSocketNotifier::activated, this, &TSimGsmLine::ReadReady);
  reopenTimer_.setSingleShot(true);
  reopenTimer_.setInterval(kReopenMs);
  connect(&reopenTimer_, &QTimer::timeout, this, [this] { notifier_->setEnabled(true); });
}

void TSimGsmLine::ReadReady() {
  char buffer[512];
  const ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n > 0) {
    const QByteArray reply = modem_.Feed(QByteArray(buffer, int(n)));
    // Modem answers are a few dozen bytes: the pty takes them whole.
    qsizetype done = 0;
    // A write may take only part of the reply, so it goes on from where it stopped; an error other
    // than EINTR gives up the rest.
    while (done < reply.size()) {
      const ssize_t w = ::write(fd_, reply.constData() + done, size_t(reply.size() - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += w;
    }
    return;
  }
  // Nothing to read just now, or a signal came in between: the notifier stays on and will fire
  // again.
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // Nobody has the modem's port open: rest and look again.
  notifier_->setEnabled(false);
  // A descriptor whose other side is closed keeps reporting as readable, so the notifier would
  // fire without pause if it were left on; the timer enables it again after 500 ms.
  reopenTimer_.start();
}

}  // namespace kvrsim
