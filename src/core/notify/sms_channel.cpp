/*
 * Sends one SMS per call of Send through a GSM modem, speaking AT commands over a serial port.
 * Send opens the port and takes its steps in a fixed order: a greeting, echo off, the SIM's PIN,
 * text mode, network registration, the number, the text. Most steps go through Command, which
 * writes a line and lets Read collect the answer up to its final result. A step that fails ends in
 * Fail, which closes the port and pairs a Polish sentence with the modem's own words. The port
 * lives for one message, while pinRefused_ lasts as long as the object.
 */
#include "notify/sms_channel.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSerialPort>
#include <QThread>

#include "link/port_map.h"
#include "notify/notify_text.h"

namespace scopera {

namespace {
constexpr char kCtrlZ = 0x1A;
constexpr char kEscape = 0x1B;
constexpr int kSimReadyMs = 10000;
constexpr int kRegistrationTries = 5;

bool FinalLine(const QString& line) {
  // The two numbered errors are matched by their beginning, because a code or a text follows them.
  return line == "OK" || line == "ERROR" || line.startsWith("+CME ERROR") ||
         line.startsWith("+CMS ERROR") || line == "NO CARRIER";
}

QStringList Lines(const QByteArray& text) {
  QStringList lines;
  // Modems end lines with CR LF: the split takes the LF and trimmed() the CR. Blank lines drop
  // out, so "\r\nOK\r\n" gives the single line "OK".
  for (const QByteArray& line : text.split('\n')) {
    const QString trimmed = QString::fromLatin1(line).trimmed();
    if (!trimmed.isEmpty()) lines << trimmed;
  }
  return lines;
}

// "+CREG: 0,1" (or "+CREG: 1" in an unsolicited form): the registration state.
int RegistrationState(const QByteArray& text) {
  static const QRegularExpression pattern(QStringLiteral("\\+CREG:\\s*(?:\\d+\\s*,\\s*)?(\\d+)"));
  const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(text));
  // With no +CREG line the state is -1, which Send takes as "go on".
  return m.hasMatch() ? m.captured(1).toInt() : -1;
}
}  // namespace

QString ModemDevicePath(const QString& port) {
  static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"),
                                      QRegularExpression::CaseInsensitiveOption);
  // The pattern is anchored at both ends, so "com3" is looked up as port 3 while "/dev/ttyUSB0"
  // passes through as a path.
  const QRegularExpressionMatch m = com.match(port.trimmed());
  if (m.hasMatch()) return ResolvePortPath(m.captured(1).toInt());
  return port.trimmed();
}

QString PlainModemError(const QString& line) {
  static const QRegularExpression pattern(QStringLiteral("\\+CM([SE]) ERROR:\\s*(\\d+)"));
  const QRegularExpressionMatch m = pattern.match(line);
  // An error given in words instead of a number does not match; the callers then use a sentence of
  // their own.
  if (!m.hasMatch()) return QString();
  const bool cms = m.captured(1) == "S";
  const int code = m.captured(2).toInt();
  // The two families number their errors separately, so the letter is settled before the code:
  // "+CME ERROR: 10" is a missing SIM card, "+CMS ERROR: 10" a refusal by the network.
  if (cms) {
    switch (code) {
      case 310:
        return QString::fromUtf8("Brak karty SIM w modemie.");
      case 311:
        return QString::fromUtf8("Karta SIM wymaga PIN-u.");
      case 312:
      case 316:
        return QString::fromUtf8("Karta SIM zablokowana: potrzebny kod PUK.");
      case 313:
        return QString::fromUtf8("Awaria karty SIM.");
      case 330:
        return QString::fromUtf8("Nieznany numer centrum SMS (ustaw go w karcie SIM).");
      case 331:
        return QString::fromUtf8("Brak sieci GSM.");
      case 332:
        return QString::fromUtf8("Sieć GSM nie odpowiedziała w czasie.");
      case 321:
      case 322:
        return QString::fromUtf8("Pamięć wiadomości w modemie jest pełna.");
      default:
        break;
    }
    // CMS codes under 128 are the network's reasons for refusing a message; the modem's and the
    // card's own begin higher.
    if (code < 128)
      return QString::fromUtf8("Sieć odrzuciła wiadomość (błędny numer albo brak usługi SMS).");
    return QString();
  }
  switch (code) {
    case 10:
      return QString::fromUtf8("Brak karty SIM w modemie.");
    case 11:
      return QString::fromUtf8("Karta SIM wymaga PIN-u.");
    case 12:
      return QString::fromUtf8("Karta SIM zablokowana: potrzebny kod PUK.");
    case 13:
    case 15:
      return QString::fromUtf8("Awaria karty SIM.");
    case 16:
      return QString::fromUtf8("Karta SIM odrzuciła PIN.");
    case 30:
      return QString::fromUtf8("Brak sieci GSM.");
    default:
      break;
  }
  return QString();
}

TSmsChannel::TSmsChannel(TModemSettings modem, QString device)
    : modem_(std::move(modem)), device_(std::move(device)) {}

TSmsChannel::~TSmsChannel() = default;

TSendResult TSmsChannel::Fail(const QString& plain, const QString& answer) {
  TSendResult result;
  result.Plain = plain;
  result.Answer = answer;
  // Send also fails before it has made a port, so port_ may be null here. After Fail it is always
  // null, and the caller must return without another Command.
  if (port_) {
    port_->close();
    port_.reset();
  }
  return result;
}

bool TSmsChannel::Write(const QByteArray& bytes) {
  if (port_->write(bytes) != bytes.size()) return false;
  QElapsedTimer clock;
  clock.start();
  // write() only fills Qt's buffer. The loop pushes it out in slices of 100 ms; a slice that times
  // out is tried again until AnswerMs is over, any other error ends the wait.
  while (port_->bytesToWrite() > 0 && clock.elapsed() < AnswerMs)
    if (!port_->waitForBytesWritten(100) && port_->error() != QSerialPort::TimeoutError) break;
  return port_->bytesToWrite() == 0;
}

TSmsChannel::TReply TSmsChannel::Read(int limitMs, const QByteArray& until) {
  TReply reply;
  QElapsedTimer clock;
  clock.start();
  // Waiting in slices of 100 ms lets a raised stop flag end even the long wait for the network
  // quickly. stop_ and port_ must both be set by now.
  while (clock.elapsed() < limitMs && !stop_->load()) {
    if (port_->bytesAvailable() == 0 && !port_->waitForReadyRead(100)) {
      // A slice without data is normal. Another error, such as a stick pulled out, ends the
      // reading with Done still false unless the awaited text had already come.
      if (port_->error() != QSerialPort::TimeoutError && port_->error() != QSerialPort::NoError)
        break;
      continue;
    }
    reply.Text += port_->readAll();
    if (!until.isEmpty() && reply.Text.contains(until)) {
      // The prompt, or the awaited answer; what follows on its line is part of it.
      reply.Done = reply.Ok = true;
      // The prompt has no line end and no OK after it, so it ends the reading at once. "+CMGS: 12"
      // is followed by a final line, and reading goes on until that has come. If time runs out
      // between the two, Done and Ok stay true: the awaited text is enough.
      if (until != "> ") {
        // Up to the final result that follows the answer.
        const QStringList lines = Lines(reply.Text);
        if (lines.isEmpty() || !FinalLine(lines.last())) continue;
        reply.Ok = lines.last() == "OK";
      }
      break;
    }
    const QStringList lines = Lines(reply.Text);
    // The line end matters because an error can arrive in pieces: "+CMS ERROR: 3" already looks
    // final, but may be the start of "+CMS ERROR: 310".
    if (!lines.isEmpty() && FinalLine(lines.last()) && reply.Text.endsWith('\n')) {
      reply.Done = true;
      // When a text was awaited, a bare OK without it is a finished answer but no success.
      reply.Ok = lines.last() == "OK" && until.isEmpty();
      break;
    }
  }
  const QStringList lines = Lines(reply.Text);
  reply.Last = lines.isEmpty() ? QString() : lines.last();
  return reply;
}

TSmsChannel::TReply TSmsChannel::Command(const QByteArray& command, int limitMs,
                                         const QByteArray& until) {
  port_->readAll();  // whatever came unasked (a network notice) is not the answer
  // A command that could not be written gives an empty reply with Done and Ok false, just like a
  // silent modem.
  if (!Write(command + "\r")) return TReply{};
  TReply reply = Read(limitMs, until);
  // A modem that echoes gives the command back first.
  const QByteArray echo = command + "\r";
  if (reply.Text.startsWith(echo)) reply.Text.remove(0, echo.size());
  QStringList lines = Lines(reply.Text);
  // Catches an echo that did not stand at the very start. Left in, the command itself could end up
  // in Info as if the modem had said it.
  lines.removeAll(QString::fromLatin1(command));
  reply.Last = lines.isEmpty() ? QString() : lines.last();
  // The last line other than OK wins: "+CPIN: READY" then "OK" leaves "+CPIN: READY". After an
  // error it is the error line, which PlainModemError can read.
  for (const QString& line : lines)
    if (line != "OK") reply.Info = line;
  return reply;
}

TSendResult TSmsChannel::Unlock() {
  // Asks before offering anything, so a card that is already open, or has no PIN, never gets one.
  // Each way out other than READY passes through Fail and leaves the port closed.
  TReply state = Command("AT+CPIN?", AnswerMs);
  const QString text = QString::fromLatin1(state.Text);
  if (text.contains("READY")) return TSendResult{true, state.Info, QString()};
  if (text.contains("SIM PUK"))
    return Fail(QString::fromUtf8("Karta SIM zablokowana: potrzebny kod PUK."), state.Info);
  // Neither ready nor asking for a PIN: an error line, an unexpected state or silence.
  if (!text.contains("SIM PIN")) {
    const QString plain = PlainModemError(state.Info);
    return Fail(plain.isEmpty()
                    ? QString::fromUtf8("Modem nie podał stanu karty SIM (brak karty?).")
                    : plain,
                state.Info);
  }
  // These three checks come before the PIN is typed because each wrong entry uses up one of the
  // card's few tries.
  if (modem_.Pin.isEmpty())
    return Fail(QString::fromUtf8("Karta SIM wymaga PIN-u: podaj go w ustawieniach."), state.Info);
  if (pinRefused_)
    return Fail(QString::fromUtf8("Karta SIM odrzuciła ten PIN wcześniej; nie jest podawany "
                                  "ponownie, by nie zablokować karty. Popraw go w ustawieniach."),
                state.Info);
  if (!PinProblem(modem_.Pin).isEmpty()) return Fail(PinProblem(modem_.Pin));
  // Checking a PIN takes the card longer than a plain question, hence three times the usual limit,
  // 9 seconds with the default AnswerMs.
  const TReply entered = Command("AT+CPIN=\"" + modem_.Pin.toLatin1() + "\"", AnswerMs * 3);
  if (!entered.Ok) {
    // Set on any reply but OK, silence included. Nothing here clears it, so a corrected PIN needs
    // a new TSmsChannel.
    pinRefused_ = true;
    return Fail(QString::fromUtf8("Karta SIM odrzuciła PIN: popraw go w ustawieniach (kolejne "
                                  "próby mogłyby zablokować kartę)."),
                entered.Info);
  }
  // The card takes a moment to be ready after its PIN.
  QElapsedTimer clock;
  clock.start();
  // Asks about every half second for up to 10 seconds. A raised stop flag ends the wait too, with
  // the same "not ready" result.
  while (clock.elapsed() < kSimReadyMs && !stop_->load()) {
    const TReply again = Command("AT+CPIN?", AnswerMs);
    if (again.Text.contains("READY")) return TSendResult{true, again.Info, QString()};
    QThread::msleep(500);
  }
  return Fail(QString::fromUtf8("Karta SIM nie jest gotowa po podaniu PIN-u."), entered.Last);
}

TSendResult TSmsChannel::Send(const TNotifyRecipient& to, const TOutgoing& message,
                              const std::atomic<bool>& stop) {
  // Must come before the first Command, since Read looks through this pointer. The flag belongs to
  // the caller and has to outlive the call.
  stop_ = &stop;
  const QString problem = PhoneProblem(to.Address);
  if (!problem.isEmpty()) return Fail(problem);
  // An empty path has two causes, told apart by the setting: no port was chosen, or the chosen
  // name led to no device.
  if (device_.isEmpty())
    return Fail(modem_.Port.isEmpty() ? QString::fromUtf8("Nie wybrano portu modemu GSM.")
                                      : QString::fromUtf8("Nie ma portu %1.").arg(modem_.Port));

  port_ = std::make_unique<QSerialPort>(device_);
  port_->setBaudRate(modem_.Baud);
  port_->setDataBits(QSerialPort::Data8);
  port_->setParity(QSerialPort::NoParity);
  port_->setStopBits(QSerialPort::OneStop);
  port_->setFlowControl(QSerialPort::NoFlowControl);
  if (!port_->open(QIODevice::ReadWrite)) {
    // On Linux serial devices usually belong to the group dialout, so a refused opening gets that
    // hint added.
    const bool refused = port_->error() == QSerialPort::PermissionError;
    return Fail(QString::fromUtf8("Nie można otworzyć portu modemu %1: %2%3")
                    .arg(device_, port_->errorString(),
                         refused ? QString::fromUtf8(" (użytkownik stacji musi należeć do grupy "
                                                     "dialout)")
                                 : QString()));
  }
  port_->clear();
  // Escape ends a text left half-typed by an earlier attempt, then the modem must answer.
  Write(QByteArray(1, kEscape));
  TReply hello = Command("AT", AnswerMs);
  // A second try, for a modem that lost the first AT, for example while still dealing with the
  // Escape.
  if (!hello.Ok) hello = Command("AT", AnswerMs);
  if (!hello.Ok)
    return Fail(QString::fromUtf8("Modem na porcie %1 nie odpowiada.").arg(device_), hello.Last);
  Command("ATE0", AnswerMs);  // no echo; a modem that keeps it is read all the same

  const TSendResult unlocked = Unlock();
  // Fail has closed the port by now, so going on would use a null port_.
  if (!unlocked.Ok && !unlocked.Plain.isEmpty()) return unlocked;

  // Has to precede AT+CMGS: outside text mode that command expects a length, not a phone number.
  const TReply textMode = Command("AT+CMGF=1", AnswerMs);
  if (!textMode.Ok)
    return Fail(QString::fromUtf8("Modem nie przyjął trybu tekstowego SMS (AT+CMGF=1)."),
                textMode.Info);

  // A modem that does not know AT+CREG? is taken as registered; one that says it is not gets
  // a few seconds to find the network.
  for (int i = 0; i < kRegistrationTries && !stop.load(); ++i) {
    // 1 is the home network and 5 roaming; both go on, as does an unreadable answer (-1). Only 2,
    // still searching, is worth waiting for: five questions with four pauses of 2 seconds between
    // them. Any other state fails at once.
    const TReply reg = Command("AT+CREG?", AnswerMs);
    const int state = reg.Ok ? RegistrationState(reg.Text) : -1;
    if (state < 0 || state == 1 || state == 5) break;
    if (state != 2 || i == kRegistrationTries - 1)
      return Fail(QString::fromUtf8("Brak sieci GSM: modem nie jest zalogowany do sieci."),
                  reg.Info);
    QThread::msleep(2000);
  }

  const QByteArray number = NormalizedPhone(to.Address).toLatin1();
  // The modem answers the number with "> " and then waits for the text, so no final line comes on
  // success.
  const TReply prompt = Command("AT+CMGS=\"" + number + "\"", AnswerMs, "> ");
  if (!prompt.Ok) {
    const QString plain = PlainModemError(prompt.Last);
    return Fail(plain.isEmpty()
                    ? QString::fromUtf8("Modem nie przyjął numeru %1.").arg(QString(number))
                    : plain,
                prompt.Last);
  }
  const QByteArray text = SmsText(message.Station, message.Events, message.Today).toLatin1();
  // Drops what came after the prompt, so that the next Read sees only the answer to the text.
  port_->readAll();
  // Ctrl-Z ends the text and submits it. Write is used directly because Command would add a CR
  // after it.
  if (!Write(text + kCtrlZ)) return Fail(QString::fromUtf8("Nie można pisać do modemu."));
  // This answer comes only after the network has taken the message, hence the much longer
  // SubmitMs.
  const TReply sent = Read(SubmitMs, "+CMGS:");
  const QStringList lines = Lines(sent.Text);
  QString answer;
  // Picks the result line out of an echoed text or a notice. For "+CMGS: 12" and "OK" the answer
  // is "+CMGS: 12".
  for (const QString& line : lines)
    if (line.startsWith("+CMGS") || line.startsWith("+CMS") || line.startsWith("+CME") ||
        line == "ERROR")
      answer = line;
  if (answer.isEmpty()) answer = sent.Last;
  if (sent.Ok) {
    port_->close();
    port_.reset();
    return TSendResult{true, answer,
                       QString::fromUtf8("Modem wysłał SMS na numer %1.").arg(QString(number))};
  }
  const QString plain = PlainModemError(answer);
  // Done separates a refusal from silence; after silence the message may or may not have gone out.
  return Fail(plain.isEmpty() ? (sent.Done ? QString::fromUtf8("Modem nie wysłał wiadomości.")
                                           : QString::fromUtf8("Modem nie potwierdził wysłania "
                                                               "wiadomości."))
                              : plain,
              answer);
}

}  // namespace scopera
