#include "rs232.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include <QFile>

#include "link/port_map.h"

namespace scopera {

namespace {
constexpr std::array<int, 15> kBaudRates = {110,   300,   600,   1200,   2400,   4800,
                                            9600,  14400, 19200, 38400,  56000,  57600,
                                            115200, 128000, 256000};

// Flag word of the device-control block: what survives a change of flow control, and what each
// flow control adds.
constexpr uint32_t kKeptFlags = 0x4C83;  // binary, parity, TX-continue, error char, null, abort
constexpr uint32_t kParityFlag = 0x0002;
constexpr uint32_t kDtrEnabled = 0x0010;
constexpr uint32_t kRtsHandshake = 0x2000;
constexpr uint32_t kXonXoffBoth = 0x0300;

uint32_t FlowFlags(TFlowControl flow) {
  switch (flow) {
    case cfcHardware: return 0x2015;  // binary, CTS out, DTR enabled, RTS handshake
    case cfcXonXoff: return 0x0311;   // binary, DTR enabled, XON/XOFF out and in
    default: return 0x0011;           // binary, DTR enabled
  }
}

// The pins of a real port, as modem status bits.
class TPortLines : public TModemLines {
 public:
  explicit TPortLines(QSerialPort& port) : port_(port) {}
  bool Read(uint32_t* status) override {
    const QSerialPort::PinoutSignals pins = port_.pinoutSignals();
    if (port_.error() == QSerialPort::UnsupportedOperationError) {
      port_.clearError();
      return false;
    }
    *status = (pins & QSerialPort::ClearToSendSignal ? uint32_t(MS_CTS_ON) : 0u) |
              (pins & QSerialPort::DataSetReadySignal ? uint32_t(MS_DSR_ON) : 0u) |
              (pins & QSerialPort::RingIndicatorSignal ? uint32_t(MS_RING_ON) : 0u) |
              (pins & QSerialPort::DataCarrierDetectSignal ? uint32_t(MS_RLSD_ON) : 0u);
    return true;
  }

 private:
  QSerialPort& port_;
};

// A port that is there but refuses this user says how to mend it: serial devices belong to the
// group dialout. The kernel is asked with the rights an open uses (a busy port also comes back
// from Qt as a permission error, and needs no such advice).
QString PermissionFix(const QString& path) {
  if (faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK | W_OK, AT_EACCESS) == 0 ||
      errno != EACCES)
    return QString();
  const passwd* user = getpwuid(geteuid());
  const QString name = user ? QString::fromLocal8Bit(user->pw_name) : qEnvironmentVariable("USER");
  const QString fix =
      " - add the user to the group dialout (sudo adduser %1 dialout), then log in again";
  return fix.arg(name);
}
}  // namespace

TComm::TComm(QObject* parent)
    : QObject(parent), ownLines_(std::make_unique<TPortLines>(serial_)), lines_(ownLines_.get()) {
  linePoll_.setInterval(kLinePollMs);
  connect(&linePoll_, &QTimer::timeout, this, &TComm::PollLines);
  connect(&serial_, &QSerialPort::readyRead, this, &TComm::OnReadyRead);
  connect(&serial_, &QSerialPort::errorOccurred, this, &TComm::OnError);
}

TComm::~TComm() { Close(); }

void TComm::SetModemLines(TModemLines* lines) { lines_ = lines ? lines : ownLines_.get(); }

bool TComm::Open() {
  if (connected_) return false;
  path_ = ResolvePortPath(portNumber_);
  const QString& path = path_;
  if (path.isEmpty()) {
    if (OnLog) OnLog(QString("COM%1: no such serial port").arg(portNumber_));
    return false;
  }
  serial_.setPortName(path);
  openError_.clear();
  if (!serial_.open(QIODevice::ReadWrite)) {
    // The error handler has already run (and cleared the port's error): it kept the reason.
    const QString why = openError_.isEmpty() ? serial_.errorString() : openError_;
    if (OnLog)
      OnLog(QString("COM%1 (%2): %3%4").arg(portNumber_).arg(path, why, PermissionFix(path)));
    serial_.clearError();
    return false;
  }
  connected_ = true;
  Apply();
  // A pty has no DTR; that is no reason to give up the port.
  serial_.setDataTerminalReady((flags_ & 0x0030) != 0);
  serial_.clearError();
  uint32_t status = 0;
  ReadLines(&status);
  lastLines_ = status;
  if (WatchesLines()) linePoll_.start();
  if (OnCommEvent) OnCommEvent(0xFFFFFFFF, status);
  return connected_;
}

void TComm::Close() {
  if (!connected_) return;
  connected_ = false;
  linePoll_.stop();
  serial_.setDataTerminalReady(false);
  serial_.clear();
  serial_.close();
  serial_.clearError();
  pending_.clear();
  charsQueued_ = false;
}

int TComm::Read(char* buffer, int length) {
  if (!connected_ || length <= 0) return 0;
  const qint64 n = serial_.read(buffer, qMin<qint64>(length, serial_.bytesAvailable()));
  return n > 0 ? int(n) : 0;
}

int TComm::Write(const QByteArray& text) {
  if (!connected_) return 0;
  if (serial_.write(text) != text.size()) return 0;
  // The write is done when the driver has taken it all; a second is the limit.
  while (serial_.bytesToWrite() > 0) {
    if (!serial_.waitForBytesWritten(1000)) return 0;
  }
  return int(text.size());
}

void TComm::Apply() {
  if (!connected_) return;
  serial_.setBaudRate(baudRate_);
  // The driver knows 5 to 8 data bits; 3 and 4 are kept as set but sent as 5.
  serial_.setDataBits(QSerialPort::DataBits(qMax(5, byteSize_)));
  static const QSerialPort::Parity kParity[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                QSerialPort::SpaceParity};
  serial_.setParity(kParity[parity_]);
  static const QSerialPort::StopBits kStop[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                QSerialPort::TwoStop};
  serial_.setStopBits(kStop[stopBits_]);
  const TFlowControl flow = FlowControl();
  serial_.setFlowControl(flow == cfcHardware   ? QSerialPort::HardwareControl
                       : flow == cfcXonXoff ? QSerialPort::SoftwareControl
                                            : QSerialPort::NoFlowControl);
  serial_.setReadBufferSize(inBufSize_);
  // Settings a pty cannot take are no failure of the line.
  if (serial_.error() == QSerialPort::UnsupportedOperationError) serial_.clearError();
}

void TComm::SetPort(int port) {
  if (connected_ || port < 1 || port > 24) return;
  portNumber_ = port;
}

void TComm::SetBaudRate(TBaudRate rate) {
  if (rate < 0 || rate >= int(kBaudRates.size())) return;
  baudRate_ = kBaudRates[rate];
  Apply();
}

TBaudRate TComm::BaudRate() const {
  for (size_t i = 0; i < kBaudRates.size(); ++i)
    if (kBaudRates[i] == baudRate_) return TBaudRate(i);
  return cbr256000;
}

void TComm::SetByteSize(int bits) {
  if (bits < 3 || bits > 8 || bits == byteSize_) return;
  byteSize_ = bits;
  Apply();
}

void TComm::SetParity(TParity parity) {
  if (parity < cpNONE || parity > cpSPACE) parity = cpNONE;
  parity_ = parity;
  flags_ = parity == cpNONE ? flags_ & ~kParityFlag : flags_ | kParityFlag;
  Apply();
}

void TComm::SetStopBits(TStopBits stopBits) {
  stopBits_ = stopBits == csbONE || stopBits == csbONE5 ? stopBits : csbTWO;
  Apply();
}

void TComm::SetFlowControl(TFlowControl flow) {
  flags_ = (flags_ & kKeptFlags) | FlowFlags(flow);
  Apply();
}

TFlowControl TComm::FlowControl() const {
  if ((flags_ & 0x3000) == kRtsHandshake) return cfcHardware;
  if ((flags_ & kXonXoffBoth) == kXonXoffBoth) return cfcXonXoff;
  return cfcNone;
}

void TComm::SetEventMask(uint32_t events) {
  eventMask_ = events;
  if (connected_ && WatchesLines())
    linePoll_.start();
  else
    linePoll_.stop();
}

void TComm::SetInBufSize(int size) {
  if (size <= 0) return;  // a negative size would stop reception for good
  inBufSize_ = size;
  Apply();
}

void TComm::SetOutBufSize(int size) {
  if (size <= 0) return;
  outBufSize_ = size;
}

// ---- notifications ----------------------------------------------------------------------

void TComm::Post(std::function<void()> notification) {
  pending_.push_back(std::move(notification));
  if (notifying_ || drainScheduled_) return;
  drainScheduled_ = true;
  QMetaObject::invokeMethod(this, &TComm::Drain, Qt::QueuedConnection);
}

// Runs outside the signal that caused it, so a handler that pumps the event loop still lets
// new arrivals queue up behind it instead of being swallowed.
void TComm::Drain() {
  drainScheduled_ = false;
  if (notifying_) return;
  while (!pending_.empty()) {
    std::function<void()> next = std::move(pending_.front());
    pending_.pop_front();
    notifying_ = true;
    next();
    notifying_ = false;
  }
}

void TComm::OnReadyRead() {
  if (!(eventMask_ & cevRXCHAR) || charsQueued_) return;
  charsQueued_ = true;
  Post([this] {
    charsQueued_ = false;
    const qint64 waiting = serial_.bytesAvailable();
    if (connected_ && waiting > 0 && OnCharReceived) OnCharReceived(int(waiting));
  });
}

void TComm::OnError(QSerialPort::SerialPortError error) {
  if (error == QSerialPort::NoError || error == QSerialPort::UnsupportedOperationError ||
      error == QSerialPort::TimeoutError)
    return;
  const QString why = serial_.errorString();
  if (!connected_) openError_ = why;
  serial_.clearError();
  if ((error == QSerialPort::ResourceError || error == QSerialPort::ReadError) && connected_) {
    // The device went away (unplugged, or the far end of a pty closed). A read that fails once
    // fails for ever, and Qt would report it in a busy loop: the port is closed, so that the
    // next open finds the device again.
    if (OnLog) OnLog(QString("COM%1 (%2): %3").arg(portNumber_).arg(path_, why));
    Close();
  }
  if (OnCommError) Post([this, error] {
    if (OnCommError) OnCommError(uint32_t(error));
  });
}

bool TComm::WatchesLines() const {
  return (eventMask_ & (cevCTS | cevDSR | cevRING | cevRLSD)) != 0;
}

bool TComm::ReadLines(uint32_t* status) { return lines_->Read(status); }

void TComm::PollLines() {
  uint32_t now = 0;
  if (!connected_ || !ReadLines(&now)) {
    linePoll_.stop();  // no modem lines here
    return;
  }
  const uint32_t changed = now ^ lastLines_;
  uint32_t events = 0;
  if (changed & MS_CTS_ON) events |= cevCTS;
  if (changed & MS_DSR_ON) events |= cevDSR;
  if (changed & MS_RLSD_ON) events |= cevRLSD;
  if ((changed & MS_RING_ON) && (now & MS_RING_ON)) events |= cevRING;
  lastLines_ = now;
  events &= eventMask_;
  if (events && OnCommEvent) Post([this, events, now] {
    if (OnCommEvent) OnCommEvent(events, now);
  });
}

}  // namespace scopera
