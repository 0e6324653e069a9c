// kvr-sim: simulated KVR controllers on a serial line, optionally behind a Hayes modem, and the
// Nexoda gateway in front of them on TCP.

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QStringList>
#include <cstdio>
#include <memory>
#include <random>

#include "plant_config.h"
#include "sim_gateway.h"
#include "sim_gsm.h"
#include "sim_history.h"
#include "sim_line.h"
#include "sim_plant.h"
#include "sim_tty.h"

namespace {

using namespace kvrsim;

// Printed whole for --help in place of the parser's own help, which is why the options in main
// carry only their names as descriptions. The defaults and ranges quoted here stand as literals in
// main too, so a change to one has to be made in both.
const char kHelp[] =
    R"(Usage: kvr-sim [--pty LINK | --serial PATH] [--tcp PORT] [--gsm LINK] [options]
       kvr-sim --history DIR [--plant FILE] [--device ...] [--seed N] [history options]

Simulates a bus of KVR controllers speaking Modbus ASCII, optionally behind a Hayes modem, the
Nexoda gateway that reaches them over TCP, and a GSM modem that sends the station's SMS.

Where the bus is served (--pty or --serial, --tcp, or a line and --tcp together; both then
serve the same controllers):
  --pty LINK          Open a pseudo-terminal, make LINK a symbolic link to its slave side
                      (a symbolic link already there is replaced, a file is not) and print
                      the slave path as the first line on standard output. The link is
                      removed on exit.
  --serial PATH       Serve an existing terminal device, opened raw (8N1, no flow control);
                      PATH is printed as the first line on standard output.
  --baud N            Line speed for --serial: 1200 ... 115200 (default 9600).
  --tcp PORT          Be the Nexoda gateway on 127.0.0.1:PORT and print "tcp 127.0.0.1:PORT"
                      on standard output (after the line's path, if any). PORT 0 lets the
                      system choose a free port; the line shows the one chosen. One client at
                      a time: a new connection closes the one before. Frame texts (':' ...
                      CR LF) go to the controllers and their answers come back; a request
                      nobody answers gets nothing. A line starting with anything else is
                      dropped through its CR LF, as is a line of over 64 KiB without CR LF.
                      '$' commands (8-byte header with the data length, then the data; no line
                      end) are answered in the same form, a refusal with bit 7 of the code set:
                        18 read: a setting (data byte 0 = its length) or a user slot
                           128 + 32*k (k = 0..7: "admin" administrator with write right,
                           "serwis" level 2 without it, then empty slots);
                        20 date of the last update (at start Thu, 15 Jan 2026 10:30:00);
                        24 write an update block of 1..512 bytes into a 256 KiB memory
                           at address 0 or the 256 KiB at the top of the 32-bit space
                           (where compiled updates put the files' contents);
                        26 write a setting (data exactly the setting's length);
                        28 end of update: the data, a date text, becomes the date of the last
                           update; a text that is no date is refused and changes nothing.
                      Settings at start: MAC (0x00) 00 1A 2B 3C 4D 5E, IP address (0x08)
                      192.168.1.100, gateway (0x10) 192.168.1.1, subnet mask (0x18)
                      255.255.255.0, authorization (0x2A) 1, HTTP lock (0x2B) 0.

GSM modem (for the station's SMS notifications; with or without a bus):
  --gsm LINK          Open a pseudo-terminal of its own for a GSM modem, make LINK a symbolic
                      link to it and print "gsm <slave path>" on standard output. It answers
                      as a modem in text mode: commands end with CR, echo is on until ATE0;
                      AT, ATE0/ATE1, ATI, AT+CPIN? ("+CPIN: READY", or "+CPIN: SIM PIN" until
                      AT+CPIN="PIN"; three wrong PINs: "+CPIN: SIM PUK"), AT+CMGF=0/1 (PDU
                      mode at start), AT+CREG?, AT+CSCS=..., and AT+CMGS="NUMBER", which
                      answers "> " and takes the text up to Ctrl-Z ("+CMGS: <n>" and OK) or
                      Escape (dropped). Without a SIM: "+CME ERROR: 10"; locked: "+CMS ERROR:
                      311"; in PDU mode: "+CMS ERROR: 304"; without the network: "+CMS ERROR:
                      331" (and "+CREG: 0,0").
  --gsm-store FILE    Append every message sent to FILE, one JSON object a line:
                      {"time":"<ISO 8601>","number":"...","text":"..."}.
  --gsm-pin PIN       The SIM asks for this PIN.

Controllers:
  --device ADDR[:MODEL[:VERSION]]
                      Add a controller at ADDR (1..247). MODEL defaults to 23, VERSION to 10
                      (firmware 1.0). The register counts follow the model. Repeatable.
  --plant FILE        Add the controllers of a plant file (format below).
  Without --device and --plant, one controller answers at address 1 (model 23, version 10).

Line:
  --modem             A Hayes modem sits in front of the bus: "AT..." lines (ended by CR or
                      LF) get "OK", "ATDT<number>" gets "CONNECT 9600" after a pause, and
                      only then do frames reach the bus; "ATH0" hangs up. Needs a line.
  --modem-delay MS    The pause before "CONNECT 9600" (default 300).
  --delay MS          Delay before each answer, on the line and on TCP (default 2).
  --late-every N      Every N-th answer goes out late (on the line and on TCP, each
                      counting its own answers), as behind a busy or mobile network ...
  --late-by S         ... by S seconds more than the others (default 2; a fraction such as
                      1.6 is allowed). What is answered after a late answer waits behind it.
  --twice-every N     Every N-th answer on the line goes out twice, the copy 10 ms after it,
                      as a repeater that echoes it would. Needs a line.
  --seed N            Starting values and their drift depend only on N and the requests, so
                      two runs with the same N and requests answer alike (default: random;
                      --verbose prints it on standard error).
  --verbose           One line on standard output per request (address, function and what
                      became of it: answered, exception N, muted, dropped, no such device,
                      with "late N ms" and "twice" where they apply, and for a write what
                      it carried as the wire has it: "[GEAR=2]", "[SV1=2255]",
                      "[alarm word=0x00000028]") and per modem command, and per TCP connection, frame and gateway command
                      (those lines start with "tcp ").
  -h, --help          This text.

History (the demo's past, so that a new station has something to chart):
  --history DIR       Write DIR/device_<ADDR>.irm for every controller, the sample files the
                      station would have recorded over the last days, and leave (no line or
                      TCP port is served). One record every --history-period seconds up to
                      now, written through the station's own sample-file code. Each register
                      moves around the value its controller starts with, with a daily swing
                      and a slow wander, and the newest record holds those starting values,
                      so give the run that then serves the plant the same --seed to have the
                      chart go on from the history. Digital points switch now and then; a
                      controller with AlarmAfter in the plant file has one alarm period of
                      AlarmBits a day (20 to 90 minutes); the station was off twice in the
                      week (about 40 minutes and 2 hours, not in the last day), so the
                      records fall into three runs. A file already there is left alone. One
                      line "history PATH" is printed per file written.
  --history-days N    Days of history, 1..366 (default 7).
  --history-period S  Seconds between records, 1..3600 (default 10: a week of files of 9 MB
                      each; the station itself saves a sample per poll pass, at most one a
                      second).

Commands on standard input, one per line (each done is confirmed by "ok ..." on standard
output; anything else gives an error line on standard error):
  alarm ADDR WORD     Set the controller's alarm word (WORD decimal or 0x hexadecimal).
  mute ADDR           The controller stops answering ...
  unmute ADDR         ... and answers again.
  garbage             Send a burst of 16..48 noise bytes (never ':') on the line and to the
                      TCP client, if one is connected.
  drop                Close the TCP client's connection.
  gsm sim on|off      Put the GSM modem's SIM card in or take it out.
  gsm network on|off  The GSM network is there or gone.
  gsm silent on|off   The GSM modem stops answering altogether, or answers again.
  quit                Leave (as SIGTERM, SIGINT and SIGHUP do).
End of input does not stop the program, so it can run with standard input at /dev/null.

Plant file: one section per controller, named [Device<address>] or [Device<anything>] with
an Address key. Lines starting with ';' are comments. Numbers are decimal, words may be 0x
hexadecimal. Keys (all optional but the address):
  Address             1..247; defaults to the number in the section name.
  Model, Version      0..255 (defaults 23 and 10).
  InB InX InE OutQ OutD OutP OutY
                      Register counts; default from the model. At most 12 of B, X, P, Y,
                      16 of E, and 16 of Q and D together.
  B1..B12 X1..X12 P1..P12 Y1..Y12
                      Starting values in tenths as on the wire (B1=215 reads as 21.5).
  SV1 HUM SV2 GEAR MODE
                      Set values as the controller holds them.
  SV1Min SV1Max HUMMin HUMMax SV2Min SV2Max GEARMin GEARMax MODEMin MODEMax
                      What the controller takes for each set value, as on the wire; a write
                      outside gets exception 3 and changes nothing (defaults: SV1 and SV2
                      -350..1200, HUM 0..1000, GEAR -1..3, MODE 0..2).
  InBits OutBits      E bits; Q bits then D bits (bit 0 = first point).
  AlarmWord StatusWord
                      32-bit words. Without StatusWord the controller is switched on.
  AlarmAfter=S        S seconds after the start, raise AlarmBits in the alarm word (once).
  AlarmBits=W         The bits AlarmAfter raises (default 0x1).
  MuteEvery=S         Fall silent every S seconds (the first time after S seconds) ...
  MuteFor=S           ... for S seconds each time (default 10; less than MuteEvery).
  DropEvery=N         Leave every N-th request to this controller unanswered.
  Muted=1             Start silent, until "unmute" ("unmute" does not end a MuteEvery
                      silence).
Seconds may have a fraction (AlarmAfter=0.5). Values not given come from the seed, and then
drift a little after every status-word read.

Example:
  [Device5]
  Model=240
  Version=31
  B1=215
  AlarmAfter=60
  AlarmBits=0x00000201
  [Device7]
  MuteEvery=45
  MuteFor=15
)";

// Flushes after every line: standard output into a pipe is block-buffered, and a program waiting
// for the path, the port or an "ok ..." line would otherwise see nothing until the buffer filled.
void Out(const QString& line) {
  std::fputs((line + '\n').toLocal8Bit().constData(), stdout);
  std::fflush(stdout);
}

// Errors, and with --verbose the seed and the list of controllers, go to standard error, so they
// never mix with the paths and confirmations another program may be reading.
void Err(const QString& line) {
  std::fputs(("kvr-sim: " + line + '\n').toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
}

// Signals only write their number here; the event loop does the leaving, so the link is
// removed by ordinary code.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write may be made. errno is
// put back because the signal may land between a failed call and the check of its errno. If the
// pipe is full the write fails at once, and that does no harm: the bytes already in it are enough
// to wake the event loop.
void OnSignal(int number) {
  const int saved = errno;
  const char byte = char(number);
  [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

// The pipe is made before any handler is set, so OnSignal always has a real descriptor to write
// to. Call it before building the notifier on the read end in main.
bool InstallSignals() {
  // Non-blocking matters at both ends: the handler must not hang on a full pipe, and the loop in
  // main that empties the pipe ends only because a read from the empty pipe fails instead of
  // waiting.
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a reader of our output that went away is no reason to die
  return true;
}

// Takes a whole decimal number from low to high, both included. Text such as "12x", hexadecimal,
// and numbers too large for int fail in toInt and give nullopt, just as 300 does for the range
// 1..247. Alarm words and the seed go through ParseWord instead.
std::optional<int> Number(const QString& text, int low, int high) {
  bool ok = false;
  const int v = text.toInt(&ok, 10);
  if (!ok || v < low || v > high) return std::nullopt;
  return v;
}

// The commands typed or piped on standard input.
class TConsole : public QObject {
 public:
  // Either transport may be absent.
  TConsole(TSimPlant& plant, TSimLine* line, TSimGateway* gateway, TSimGsm* gsm,
           std::mt19937& random)
      : plant_(plant), line_(line), gateway_(gateway), gsm_(gsm), random_(random) {
    // Reads go straight to the descriptor, once per notification, so standard input stays
    // blocking for whoever shares it.
    notifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    // The notifier fires again as long as unread input is left, so one read of at most 4096 bytes
    // per activation loses nothing.
    connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadReady(); });
  }

 private:
  // Gathers input in pending_ until a newline completes a command, so a command split over two
  // reads still runs whole. If a read brings "mute 5", a newline and "unm", the first command runs
  // and "unm" waits for the rest.
  void ReadReady() {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Neither error means the end of input: nothing was ready after all, or a signal came first.
    // The notifier stays enabled and fires again.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    // Any other read error is treated like the end of input. The notifier has to be switched off
    // here, because a descriptor at its end stays readable and would keep the event loop spinning.
    if (n <= 0) {
      notifier_->setEnabled(false);  // end of input: keep serving until told to quit
      // A last command without a newline still counts, as when "quit" is piped in without one.
      if (!quitting_ && !pending_.trimmed().isEmpty()) Run(QString::fromLocal8Bit(pending_));
      pending_.clear();
      return;
    }
    pending_.append(buffer, int(n));
    int end;
    // The flag is tested before each line because Run may set it: QCoreApplication::quit only asks
    // the loop to end, and control comes back here first with the remaining lines still in the
    // buffer.
    while (!quitting_ && (end = pending_.indexOf('\n')) >= 0) {
      // Decoded only once the line is complete, so a multi-byte character cut in two by a read
      // boundary is put together first.
      const QString command = QString::fromLocal8Bit(pending_.left(end));
      pending_.remove(0, end + 1);
      Run(command);
    }
  }

  // Reports a failure itself, so callers need only skip on null. A text that is no number, an
  // address outside 1..247 and an address without a controller all give the same message.
  TSimController* Controller(const QString& text) {
    const std::optional<int> address = Number(text, 1, 247);
    TSimController* c = address ? plant_.Find(*address) : nullptr;
    if (!c) Err(QString("no controller at address '%1'").arg(text));
    return c;
  }

  // Verb and word count are matched together, so "mute" without an address ends in the
  // unknown-command message. Only the verb is lowered: "MUTE 5" works, "gsm SIM on" does not.
  // simplified() drops doubled blanks, tabs and the CR of a CR LF line end; a blank line is passed
  // over in silence.
  void Run(const QString& text) {
    const QStringList words = text.simplified().split(' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return;
    const QString verb = words[0].toLower();
    if (verb == "alarm" && words.size() == 3) {
      // The word is checked before the address, so a command wrong in both parts reports only the
      // word and changes nothing.
      const std::optional<uint32_t> word = ParseWord(words[2]);
      if (!word) {
        Err(QString("alarm: '%1' is not a 32-bit word").arg(words[2]));
        return;
      }
      if (TSimController* c = Controller(words[1])) {
        // The whole word is replaced, not merged: bits set earlier and missing from the new word
        // are cleared, and "alarm 3 0" clears them all.
        c->Values().AlarmWord = *word;
        // The confirmation has eight hexadecimal digits whichever notation was typed: "alarm 3 40"
        // gives "ok alarm 3 0x00000028".
        Out(QString("ok alarm %1 0x%2").arg(c->Address()).arg(*word, 8, 16, QChar('0')));
      }
    } else if ((verb == "mute" || verb == "unmute") && words.size() == 2) {
      if (TSimController* c = Controller(words[1])) {
        // Both verbs write the same flag, so repeating one changes nothing and is confirmed again.
        c->Muted = verb == "mute";
        Out(QString("ok %1 %2").arg(verb).arg(c->Address()));
      }
    } else if (verb == "garbage" && words.size() == 1) {
      // Drawn once and sent to both transports, so the line and the TCP client get the same bytes.
      // The confirmation gives the size of the burst, not how many receivers there were.
      const QByteArray noise = Noise(random_);
      if (line_) line_->Send(noise);
      if (gateway_) gateway_->Send(noise);
      Out(QString("ok garbage %1").arg(noise.size()));
    } else if (verb == "drop" && words.size() == 1) {
      // Tells two failures apart: a run started without a gateway, and a gateway whose Drop
      // returns false because nobody is connected.
      if (!gateway_)
        Err("drop: there is no TCP gateway (--tcp)");
      else if (!gateway_->Drop())
        Err("drop: no TCP client is connected");
      else
        Out("ok drop");
    } else if (verb == "gsm" && words.size() == 3 && (words[2] == "on" || words[2] == "off") &&
               (words[1] == "sim" || words[1] == "network" || words[1] == "silent")) {
      // The pointer is null in a run without --gsm. A well-formed command is then refused instead
      // of being confirmed without effect.
      if (!gsm_) {
        Err("gsm: there is no GSM modem (--gsm)");
        return;
      }
      const bool on = words[2] == "on";
      // Exactly one of the three tests holds, since the condition above lets no other name
      // through. For "silent" the sense is turned round: "on" is what stops the answers.
      if (words[1] == "sim") gsm_->SimInserted = on;
      if (words[1] == "network") gsm_->NetworkUp = on;
      if (words[1] == "silent") gsm_->Silent = on;
      Out(QString("ok gsm %1 %2").arg(words[1], words[2]));
    } else if (verb == "quit" && words.size() == 1) {
      quitting_ = true;  // lines after it are not run
      // With the notifier off no further input is read, and the flag set above holds back the
      // lines already buffered.
      notifier_->setEnabled(false);
      QCoreApplication::quit();
    } else {
      Err(QString("unknown command '%1' (alarm ADDR WORD, mute ADDR, unmute ADDR, garbage, "
                  "drop, gsm sim|network|silent on|off, quit)")
              .arg(text.trimmed()));
    }
  }

  // The console owns none of these. They are locals of main declared before it, so they outlive
  // it; line_, gateway_ and gsm_ are null for whatever the command line did not ask for.
  TSimPlant& plant_;
  TSimLine* line_;
  TSimGateway* gateway_;
  TSimGsm* gsm_;
  // A reference, so that the state of the generator in main carries on from one burst to the next.
  std::mt19937& random_;
  QSocketNotifier* notifier_;
  // Raw bytes of the line not yet finished by a newline.
  QByteArray pending_;
  bool quitting_ = false;
};

}  // namespace

// Checks the options, builds the plant, then the transports and the console, and only then places
// the links and prints the paths. Returns 2 for a usage error, 1 when setting up or writing fails,
// otherwise the result of the event loop. The order of the locals counts: the plant stands before
// the transports and the console, which refer to it, so it is destroyed after them.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("kvr-sim");

  QCommandLineParser parser;
  // A word after a single dash is read as one long option, so "-pty" means "--pty" and not the
  // letters p, t and y.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({"h", "help"}, "help");
  const QCommandLineOption pty("pty", "pty", "LINK");
  const QCommandLineOption serial("serial", "serial", "PATH");
  const QCommandLineOption baud("baud", "baud", "N", "9600");
  const QCommandLineOption device("device", "device", "ADDR[:MODEL[:VERSION]]");
  const QCommandLineOption plantFile("plant", "plant", "FILE");
  const QCommandLineOption modem("modem", "modem");
  const QCommandLineOption modemDelay("modem-delay", "modem-delay", "MS", "300");
  const QCommandLineOption delay("delay", "delay", "MS", "2");
  const QCommandLineOption seedOption("seed", "seed", "N");
  const QCommandLineOption verbose("verbose", "verbose");
  const QCommandLineOption tcp("tcp", "tcp", "PORT");
  const QCommandLineOption lateEvery("late-every", "late-every", "N", "0");
  const QCommandLineOption lateBy("late-by", "late-by", "S", "2");
  const QCommandLineOption twiceEvery("twice-every", "twice-every", "N", "0");
  const QCommandLineOption history("history", "history", "DIR");
  const QCommandLineOption historyDays("history-days", "history-days", "N", "7");
  const QCommandLineOption historyPeriod("history-period", "history-period", "S", "10");
  const QCommandLineOption gsmLink("gsm", "gsm", "LINK");
  const QCommandLineOption gsmStore("gsm-store", "gsm-store", "FILE");
  const QCommandLineOption gsmPin("gsm-pin", "gsm-pin", "PIN");
  parser.addOptions({help,       pty,     serial,      baud,          device,  plantFile, modem,
                     modemDelay, delay,   seedOption,  verbose,       tcp,     lateEvery, lateBy,
                     twiceEvery, history, historyDays, historyPeriod, gsmLink, gsmStore,  gsmPin});

  // Hands back the exit code, so each check can report and leave in a single return statement.
  auto usage = [](const QString& why) {
    Err(why + " (see kvr-sim --help)");
    return 2;
  };
  // parse() neither prints nor exits by itself, unlike process(), so the wording and the exit code
  // stay with usage.
  if (!parser.parse(app.arguments())) return usage(parser.errorText());
  // Looked at before the checks on combinations, so that --help works without naming a transport.
  if (parser.isSet(help)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // This also catches a value given to a switch that takes none: "--modem 500" leaves "500" over
  // and is refused here.
  if (!parser.positionalArguments().isEmpty())
    return usage("unexpected argument '" + parser.positionalArguments().first() + "'");
  // Both would supply the one descriptor the line is served on, so only one can be given.
  if (parser.isSet(pty) && parser.isSet(serial)) return usage("give either --pty or --serial");
  const bool hasLine = parser.isSet(pty) || parser.isSet(serial);
  // The history branch below returns before any transport is opened, so a transport asked for
  // along with it would be ignored without a word.
  if (parser.isSet(history) && (hasLine || parser.isSet(tcp) || parser.isSet(gsmLink)))
    return usage(
        "--history writes files and serves nothing: leave out --pty, --serial, --tcp, "
        "--gsm");
  // A GSM modem alone is enough to run: the bus controllers then exist but have no transport.
  if (!hasLine && !parser.isSet(tcp) && !parser.isSet(history) && !parser.isSet(gsmLink))
    return usage("give --pty or --serial, or --tcp PORT, or --gsm LINK");
  if (!parser.isSet(gsmLink) && (parser.isSet(gsmStore) || parser.isSet(gsmPin)))
    return usage("--gsm-store and --gsm-pin need --gsm");
  if (!hasLine && parser.isSet(modem)) return usage("--modem needs --pty or --serial");
  std::optional<int> tcpPort;
  if (parser.isSet(tcp)) {
    // Port 0 is let through on purpose: the system picks a free port, and the line printed later
    // shows the one chosen.
    tcpPort = Number(parser.value(tcp), 0, 65535);
    if (!tcpPort) return usage("--tcp: '" + parser.value(tcp) + "' is not a port, 0..65535");
  }

  // Number only bounds the value; IsKnownBaudRate decides whether a terminal can be set to it. A
  // wrong --baud is refused with --pty too, although the speed is used only for --serial.
  const std::optional<int> baudRate = Number(parser.value(baud), 1, 4000000);
  if (!baudRate || !IsKnownBaudRate(*baudRate))
    return usage("--baud: '" + parser.value(baud) + "' is not a supported speed");
  const std::optional<int> modemDelayMs = Number(parser.value(modemDelay), 0, 60000);
  if (!modemDelayMs) return usage("--modem-delay: expected milliseconds, 0..60000");
  const std::optional<int> delayMs = Number(parser.value(delay), 0, 60000);
  if (!delayMs) return usage("--delay: expected milliseconds, 0..60000");
  TAnswerPacing pacing;
  const std::optional<int> late = Number(parser.value(lateEvery), 0, 1000000);
  if (!late) return usage("--late-every: expected a count, 0..1000000");
  pacing.LateEvery = *late;
  bool secondsOk = false;
  const double lateSeconds = parser.value(lateBy).toDouble(&secondsOk);
  if (!secondsOk || !(lateSeconds >= 0 && lateSeconds <= 60))
    return usage("--late-by: expected seconds, 0..60");
  // The added half rounds to the nearest millisecond, as the cast alone cuts off: 1.6 gives 1600
  // even if the product comes out a hair below it.
  pacing.LateByMs = int(lateSeconds * 1000 + 0.5);
  const std::optional<int> twice = Number(parser.value(twiceEvery), 0, 1000000);
  if (!twice) return usage("--twice-every: expected a count, 0..1000000");
  // pacing itself is not given this count, because the gateway takes a copy of it as well; the
  // line's copy gets it further down.
  if (*twice > 0 && !hasLine) return usage("--twice-every needs --pty or --serial");
  uint32_t seed = QRandomGenerator::system()->generate();
  if (parser.isSet(seedOption)) {
    // A seed may use all 32 bits, while Number ends at 2147483647, the largest int.
    const std::optional<uint32_t> s = ParseWord(parser.value(seedOption));
    if (!s) return usage("--seed: '" + parser.value(seedOption) + "' is not a 32-bit number");
    seed = *s;
  }

  TPlantConfig config;
  QString error;
  // The plant file is loaded first and the --device controllers are added to the same
  // configuration, so the two options can be used together.
  if (parser.isSet(plantFile) && !LoadPlantFile(parser.value(plantFile), config, &error))
    return usage(error);
  for (const QString& spec : parser.values(device)) {
    const std::optional<TPlantDevice> d = ParseDeviceSpec(spec, &error);
    // Either step may refuse, and both leave their reason in error for usage to print. The &&
    // keeps AddDevice from being reached with an empty optional.
    if (!d || !AddDevice(config, *d, &error)) return usage(error);
  }
  // Without any controller so far, one is added at address 1 with the default model and version.
  // The text is fixed and valid, so the result is used without a check.
  if (config.Devices.empty()) config.Devices.push_back(*ParseDeviceSpec("1", &error));

  // Finishes before the signal handlers are installed, so a signal during the writing simply ends
  // the program by its default action.
  if (parser.isSet(history)) {
    THistoryOptions options;
    const std::optional<int> days = Number(parser.value(historyDays), 1, 366);
    if (!days) return usage("--history-days: expected days, 1..366");
    const std::optional<int> period = Number(parser.value(historyPeriod), 1, 3600);
    if (!period) return usage("--history-period: expected seconds, 1..3600");
    options.Days = *days;
    options.PeriodSeconds = *period;
    // Taken once, so that the files of all controllers are written towards the same end time.
    options.End = scopera::Now();
    options.Seed = seed;
    // Built from the same configuration and seed as the plant of a serving run further down; that
    // is what lets the charts go on from the history when --seed is repeated.
    TSimPlant plant(config, seed);
    QStringList written;
    const bool ok = WriteHistory(plant, config, parser.value(history), options, &written, &error);
    // Listed before ok is looked at, so files finished ahead of a failure are named too.
    for (const QString& path : written) Out("history " + path);
    if (!ok) {
      Err(error);
      return 1;
    }
    return 0;
  }

  // Installed before any terminal is opened or link placed. A signal that arrives during the
  // set-up waits as a byte in the pipe and is acted on as soon as the event loop runs.
  if (!InstallSignals()) {
    Err("cannot install the signal handlers");
    return 1;
  }
  QSocketNotifier signalNotifier(gSignalPipe[0], QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, [] {
    char byte;
    // Empties the pipe so that the notifier does not fire again for bytes left behind. Which
    // signal it was makes no difference, as all three lead to quit().
    while (::read(gSignalPipe[0], &byte, 1) > 0) {
    }
    QCoreApplication::quit();
  });

  TSimPlant plant(config, seed);
  // A generator apart from the plant's, though seeded alike, so that "garbage" commands do not
  // shift the values the controllers draw.
  std::mt19937 noiseRandom(seed);

  const auto log = [](const QString& text) { Out(text); };
  std::unique_ptr<TSimGateway> gateway;
  if (tcpPort) {
    gateway = std::make_unique<TSimGateway>(plant);
    // A port that cannot be had ends the program here, before any link has been placed.
    if (!gateway->Listen(uint16_t(*tcpPort), &error)) {
      Err(error);
      return 1;
    }
    gateway->AnswerDelayMs = *delayMs;
    // A copy, so the gateway counts its own answers and not those of the line. TwiceEvery is still
    // 0 in it, which is why nothing is doubled over TCP.
    gateway->Pacing = pacing;
    if (parser.isSet(verbose)) gateway->OnLog = log;
  }

  TPty ptyEnd;
  // Stays -1 in a run without a line; no TSimLine is then built and there is nothing to close at
  // the end.
  int fd = -1;
  if (parser.isSet(pty)) {
    if (!ptyEnd.Open(&error)) {
      Err(error);
      return 1;
    }
    // Only borrowed from ptyEnd, which is why the explicit close after the event loop is for
    // --serial alone.
    fd = ptyEnd.Master();
  } else if (parser.isSet(serial)) {
    fd = OpenRawTty(parser.value(serial), *baudRate, &error);
    if (fd < 0) {
      Err(error);
      return 1;
    }
  }

  std::unique_ptr<TSimLine> line;
  if (fd >= 0) {
    line = std::make_unique<TSimLine>(plant, fd);
    line->AnswerDelayMs = *delayMs;
    line->Pacing = pacing;
    // Set on the line's own copy, after the common pacing has been assigned; the other way round
    // the assignment would overwrite it with 0.
    line->Pacing.TwiceEvery = *twice;
    if (parser.isSet(modem)) line->UseModem(*modemDelayMs);
    if (parser.isSet(verbose)) line->OnLog = log;
  }
  TPty gsmEnd;
  // The modem object exists in every run, but without gsmLine no terminal is attached to it and
  // the console is handed null in its place.
  TSimGsm gsm;
  std::unique_ptr<TSimGsmLine> gsmLine;
  if (parser.isSet(gsmLink)) {
    if (!gsmEnd.Open(&error)) {
      Err(error);
      return 1;
    }
    gsm.Pin = parser.value(gsmPin).toLatin1();
    const QString store = parser.value(gsmStore);
    gsm.OnMessage = [store](const QByteArray& number, const QByteArray& text) {
      // Converted to a fixed offset so that the text ends in one such as +02:00; a plain local
      // time would be written without it and be ambiguous when read elsewhere.
      const QJsonObject message{
          {"time", QDateTime::currentDateTime()
                       .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                       .toString(Qt::ISODateWithMs)},
          {"number", QString::fromLatin1(number)},
          {"text", QString::fromLatin1(text)}};
      // Without --gsm-store the message is kept nowhere.
      if (store.isEmpty()) return;
      // Opened anew in append mode for each message, so lines from earlier runs stay, and the
      // closed file can be read or moved between messages. A failure to open is reported and that
      // message is lost from the file, but the simulator goes on.
      QFile file(store);
      if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        Err("--gsm-store: " + store + ": " + file.errorString());
        return;
      }
      // Compact JSON escapes line breaks inside the text, so a message of several lines still
      // takes exactly one line of the file.
      file.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + "\n");
    };
    if (parser.isSet(verbose)) gsm.OnLog = log;
    gsmLine = std::make_unique<TSimGsmLine>(gsm, gsmEnd.Master());
  }
  TConsole console(plant, line.get(), gateway.get(), gsmLine ? &gsm : nullptr, noiseRandom);

  const QString link = parser.value(pty);
  if (parser.isSet(pty)) {
    // Placed only after the line object is attached to the terminal, so a program that waits for
    // the link or the printed path finds an end that is already being served.
    if (!PlaceLink(link, ptyEnd.SlavePath(), &error)) {
      Err(error);
      return 1;
    }
    Out(QString::fromLocal8Bit(ptyEnd.SlavePath()));
  } else if (parser.isSet(serial)) {
    Out(parser.value(serial));
  }
  // Asks the gateway for the port instead of repeating the option, since with --tcp 0 only the
  // gateway knows it.
  if (gateway) Out(QString("tcp 127.0.0.1:%1").arg(gateway->Port()));
  const QString gsmPath = parser.value(gsmLink);
  if (gsmLine) {
    if (!PlaceLink(gsmPath, gsmEnd.SlavePath(), &error)) {
      Err(error);
      return 1;
    }
    Out("gsm " + QString::fromLocal8Bit(gsmEnd.SlavePath()));
  }
  if (parser.isSet(verbose)) {
    // Printed for a random seed as well, so that the run can be repeated by passing the number to
    // --seed.
    Err(QString("seed %1").arg(seed));
    for (const auto& c : plant.Bus().Controllers())
      Err(QString("controller %1: model %2 version %3")
              .arg(c->Address())
              .arg(c->Model())
              .arg(c->Version()));
  }

  // From here everything happens in callbacks of the event loop. The "quit" command and the
  // signals both end it through quit(), so the clean-up below runs in either case.
  const int result = app.exec();
  // A link is taken away only by a run that placed it: a failure to place one returns from main
  // earlier.
  if (gsmLine) RemoveLink(gsmPath, gsmEnd.SlavePath());
  if (parser.isSet(pty))
    RemoveLink(link, ptyEnd.SlavePath());
  else if (fd >= 0)
    ::close(fd);
  return result;
}
