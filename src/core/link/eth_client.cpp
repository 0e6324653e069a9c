#include "eth_client.h"

#include "link/srv_cmd.h"
#include "platform/message_pump.h"

namespace scopera {

TEthClient::TEthClient(QObject* parent) : QObject(parent) {
  clock_.start();
  nextSendMs_ = clock_.elapsed();
  idle_.setInterval(kIdleMs);
  connect(&idle_, &QTimer::timeout, this, &TEthClient::OnIdle);
  connect(&socket_, &QTcpSocket::readyRead, this, &TEthClient::OnReadyRead);
  connect(&socket_, &QTcpSocket::connected, this, [this] {
    Log(0, "Socket connected");
    SetActiveState(true);
  });
  connect(&socket_, &QTcpSocket::disconnected, this, [this] {
    SetActiveState(false);
    Log(0, "Socket disconnected");
  });
  connect(&socket_, &QTcpSocket::errorOccurred, this, &TEthClient::OnSocketError);
}

TEthClient::~TEthClient() {
  idle_.stop();
  socket_.disconnect(this);
  socket_.abort();
  active_ = false;
}

void TEthClient::Log(int code, const QString& text) {
  if (OnLog) OnLog(code, text);
}

// Open means lookup, connecting or connected: what the socket does once asked to open.
bool TEthClient::SocketOpen() const { return socket_.state() != QAbstractSocket::UnconnectedState; }

bool TEthClient::SetSocketActive(bool target) {
  if (SocketOpen() == target) return true;
  QString action;
  if (!target) {
    socket_.abort();
    if (OnActive) OnActive(0);
    action = "disactivate";
  } else {
    if (host_.isEmpty() || port_ == 0) {
      if (OnActive) OnActive(2);
      Log(-1, "No Address and/or Port specified.");
      return false;
    }
    socket_.connectToHost(host_, port_);
    action = "activate";
  }
  if (!PumpUntil([&] { return SocketOpen() == target; }, kSocketLimitMs)) {
    Log(-1, QString("Can not %1 connection").arg(action));
    return false;
  }
  return true;
}

bool TEthClient::Connect() {
  if (active_ && !Disconnect()) return false;
  QElapsedTimer started;
  started.start();
  if (!SetSocketActive(true)) return false;
  return PumpUntil([this] { return active_; }, int(std::max<qint64>(0, timeOut_ - started.elapsed())));
}

bool TEthClient::Disconnect() {
  if (!active_) return false;
  SetSocketActive(false);
  Log(0, QString("Connection with %1:%2 had been closed").arg(host_).arg(port_));
  return true;
}

void TEthClient::Reconnect() {
  active_ = false;
  Connect();
}

// A changed connection setting takes effect on a new connection; an unchanged one changes
// nothing.
template <typename T>
void TEthClient::ChangeSetting(T& setting, const T& value) {
  if (value == setting || !SetSocketActive(false)) return;
  setting = value;
  Reconnect();
}

void TEthClient::SetHost(const QString& host) { ChangeSetting(host_, host); }
void TEthClient::SetPort(uint16_t port) { ChangeSetting(port_, port); }
void TEthClient::SetLogin(const QString& login) { ChangeSetting(login_, login); }
void TEthClient::SetPassword(const QString& password) { ChangeSetting(password_, password); }

void TEthClient::SetTimeOut(int ms) { timeOut_ = ms <= 1500 ? 1500 : ms; }

void TEthClient::SetPullDelay(int ms) { pullDelay_ = ms <= 100 ? 100 : ms; }

bool TEthClient::Send(const QByteArray& text) {
  if (!SetSocketActive(true)) return false;
  if (text.size() > kMaxPacket) {
    Log(-1, QString("Packet to large : %1 (Maximum %2)").arg(text.size()).arg(kMaxPacket));
    return false;
  }
  idle_.stop();
  buffer_.clear();
  PumpUntil([this] { return clock_.elapsed() >= nextSendMs_; }, -1);
  const qint64 sent = socket_.write(text);
  Log(0, QString("TXs (%1 b)").arg(text.size()));
  nextSendMs_ = clock_.elapsed() + pullDelay_;
  return sent == text.size();
}

int TEthClient::SendText(QByteArray& text, bool wait) {
  if (!Send(text)) return -1;
  if (!wait || !WaitAnswer()) return 0;
  text = buffer_;
  return int(text.size());
}

bool TEthClient::SendSrvCmd(TSrvCmd& command) {
  return Send(command.Encode()) && WaitAnswer() && command.Decode(buffer_);
}

int TEthClient::CommandLength() const {
  if (buffer_.size() < 3 || buffer_[0] != '$') return -1;
  return TSrvCmd::kHeaderSize + (uchar(buffer_[1]) | uchar(buffer_[2]) << 8);
}

// A command answer is complete once its announced length is in; anything else as soon as
// something has come.
bool TEthClient::AnswerComplete() const {
  if (buffer_.isEmpty()) return false;
  if (buffer_[0] != '$') return true;
  const int length = CommandLength();
  return length >= 0 && buffer_.size() >= length;
}

bool TEthClient::WaitAnswer() {
  if (socket_.state() != QAbstractSocket::ConnectedState) return false;
  waiting_ = true;
  const bool answered = PumpUntil([this] { return AnswerComplete(); }, timeOut_);
  waiting_ = false;
  return answered;
}

// Text without a line end beyond kMaxBuffer is noise; what may still begin a frame (from the
// last ':' of the tail on) is kept, the rest dropped and logged.
void TEthClient::BoundBuffer() {
  if (buffer_.size() <= kMaxBuffer || buffer_.contains("\r\n")) return;
  if (buffer_[0] == '$' && CommandLength() >= 0 && buffer_.size() < CommandLength()) return;
  const int before = int(buffer_.size());
  const QByteArray tail = buffer_.right(kMaxBuffer / 4);
  const int start = tail.lastIndexOf(':');
  buffer_ = start >= 0 ? tail.mid(start) : QByteArray();
  Log(-1, QString("Receive buffer overflow: %1 b dropped").arg(before - buffer_.size()));
}

void TEthClient::OnReadyRead() {
  buffer_ += socket_.readAll();
  Log(0, QString("RX (%1 b)").arg(buffer_.size()));
  BoundBuffer();
  if (active_ && !buffer_.isEmpty()) {
    if (buffer_[0] == '$') {
      // A command answer has no line end and may carry CR LF among its bytes: it is whole by
      // its length. One nobody waits for is handed on and dropped.
      const int length = CommandLength();
      if (!waiting_ && length >= 0 && buffer_.size() >= length) {
        const QByteArray text = buffer_.left(length);
        buffer_.remove(0, length);
        if (OnCommand) OnCommand(text);
      }
    } else if (buffer_.contains("\r\n")) {
      const QByteArray line = buffer_;
      buffer_.clear();
      if (line[0] == ':' && OnFrame) OnFrame(line);
    }
  }
  if (active_)
    idle_.start();
  else
    idle_.stop();
}

// Qt's errors map onto the two cases the log has always told apart: the peer or the network is
// not there (10057, "not connected"), or the socket itself is unusable (10038, "not a socket").
// Either drops the connection; anything else is only logged.
void TEthClient::OnSocketError(QAbstractSocket::SocketError error) {
  idle_.stop();
  int code;
  QString text;
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketTimeoutError:
      code = kNotConnected;
      text = QString("Internet service error [%1] - No connection with %2").arg(code).arg(host_);
      break;
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::UnsupportedSocketOperationError:
    case QAbstractSocket::OperationError:
      code = kNotSocket;
      break;
    default:
      code = int(error);
      break;
  }
  if (code == kNotConnected || code == kNotSocket) {
    if (socket_.state() != QAbstractSocket::UnconnectedState) socket_.abort();
    SetActiveState(false);
  }
  Log(code, text.isEmpty() ? QString("Undefined socket error") : text);
  if (active_) idle_.start();
}

void TEthClient::SetActiveState(bool active) {
  active_ = active;
  if (active)
    idle_.start();
  else
    idle_.stop();
  if (OnActive) OnActive(active ? 1 : 0);
  Log(0, active ? "Active = True" : "Active = False");
}

void TEthClient::OnIdle() {
  idle_.stop();
  if (!active_) return;
  Log(0, "NOP");
  if (OnKeepAlive) OnKeepAlive();
  if (active_) idle_.start();
}

}  // namespace scopera
