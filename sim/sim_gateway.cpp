/*
 * Turns the byte stream of one TCP client into frame texts and '$' commands, and sends the answers
 * back at their due times. Received bytes gather in rx_, where Parse cuts off whole units: lines
 * go through FrameDone to the plant, packets through CommandDone to Answer and Read, which work on
 * the settings, user slots and memories. Both paths end in Send, which queues bytes with a due
 * time, and SendDue writes them when the timer fires. The queue and the receive state belong to
 * the current client, so Accept resets both before a new one is served.
 */
#include "sim_gateway.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cstring>
#include <iterator>

namespace kvrsim {

using namespace scopera;

namespace {

// Answers nobody reads pile up no further than this.
constexpr qint64 kMaxBacklog = 64 * 1024;
// The settings live at their addresses, the highest being 0x2B.
constexpr int kSettingsSize = 0x30;

QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  for (int v : values) bytes.append(char(v));
  return bytes;
}

// Flags (bit 4 set, bit 7 clear: in use; bit 3 write right; bits 0-2 level), then the login.
QByteArray UserSlot(int k) {
  // 0x18 sets bits 4 and 3: in use, with write right, level 0. 0x12 sets bits 4 and 1: in use, no
  // write right, level 2.
  static const struct {
    uint8_t Flags;
    const char* Login;
  } kUsers[] = {{0x18, "admin"}, {0x12, "serwis"}};
  // Zero filling leaves bit 4 clear in a slot past the table, so it reads as not in use, and pads
  // a login that is shorter than the slot.
  QByteArray slot(int(kUserSlotSize), '\0');
  if (k < int(std::size(kUsers))) {
    slot[0] = char(kUsers[k].Flags);
    slot.replace(1, int(std::strlen(kUsers[k].Login)), kUsers[k].Login);
  }
  return slot;
}

}  // namespace

TSimGateway::TSimGateway(TSimPlant& plant, QObject* parent)
    : QObject(parent),
      plant_(plant),
      server_(new QTcpServer(this)),
      settings_(kSettingsSize, '\0'),
      memory_(kMemorySize, '\0'),
      topMemory_(kMemorySize, '\0'),
      lastUpdate_(QDate(2026, 1, 15), QTime(10, 30, 0)) {
  clock_.start();
  connect(server_, &QTcpServer::newConnection, this, &TSimGateway::Accept);
  // One shot serves the front of the queue; SendDue starts the timer again for what is left.
  sendTimer_.setSingleShot(true);
  sendTimer_.setTimerType(Qt::PreciseTimer);
  connect(&sendTimer_, &QTimer::timeout, this, &TSimGateway::SendDue);

  const struct {
    uint32_t Address;
    QByteArray Value;
  } defaults[] = {
      {0x00, Bytes({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})},  // MAC
      {0x08, Bytes({192, 168, 1, 100})},                    // IP address
      {0x10, Bytes({192, 168, 1, 1})},                      // gateway
      {0x18, Bytes({255, 255, 255, 0})},                    // subnet mask
      {0x2A, Bytes({1})},                                   // authorization required
      {0x2B, Bytes({0})},                                   // HTTP not locked
  };
  // Each value replaces as many bytes as it has itself, so the settings behind it stay at their
  // addresses.
  for (const auto& d : defaults) settings_.replace(int(d.Address), d.Value.size(), d.Value);
}

TSimGateway::~TSimGateway() {
  // The socket's last signals must not reach members already gone.
  server_->disconnect(this);
  // abort() emits disconnected at once, so the handlers are cut first.
  if (client_) {
    client_->disconnect(this);
    client_->abort();
  }
}

bool TSimGateway::Listen(uint16_t port, QString* error) {
  if (server_->listen(QHostAddress::LocalHost, port)) return true;
  if (error)
    *error = QString("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(server_->errorString());
  return false;
}

uint16_t TSimGateway::Port() const {
  return server_->serverPort();
}

bool TSimGateway::HasClient() const {
  return client_ != nullptr;
}

void TSimGateway::Log(const QString& text) {
  if (OnLog) OnLog("tcp " + text);
}

void TSimGateway::Accept() {
  // One signal may stand for several waiting connections; they are taken in turn and the last one
  // stays.
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    QTcpSocket* old = client_;
    // The new socket must be in client_ before the old one is aborted: the old socket's
    // disconnected handler then sees that it is no longer current and leaves the new client's
    // state alone.
    client_ = socket;
    rx_.clear();
    scanned_ = 0;
    skipToLineEnd_ = false;
    pending_.clear();
    if (old) {
      old->abort();
      Log("client replaced by a new connection");
    }
    Log(QString("client %1:%2 connected")
            .arg(socket->peerAddress().toString())
            .arg(socket->peerPort()));
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
      if (socket == client_) ReadReady();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      // The signal comes from the socket itself, so deletion has to wait for the event loop. This
      // happens for replaced and dropped sockets too, hence its place before the check.
      socket->deleteLater();
      if (socket != client_) return;
      client_ = nullptr;
      pending_.clear();
      Log("client gone");
    });
  }
}

bool TSimGateway::Drop() {
  if (!client_) return false;
  QTcpSocket* socket = client_;
  // Cleared before the disconnect, so the handler does not report the client gone a second time.
  // Answers still queued are discarded; bytes already written to the socket are still sent.
  client_ = nullptr;
  pending_.clear();
  Log("client dropped");
  socket->disconnectFromHost();  // its disconnected signal deletes it
  return true;
}

void TSimGateway::ReadReady() {
  rx_ += client_->readAll();
  Parse();
}

// Each turn takes one whole unit off the front of rx_, or returns and keeps the rest until more
// bytes arrive.
void TSimGateway::Parse() {
  while (!rx_.isEmpty()) {
    if (!skipToLineEnd_ && rx_[0] == '$') {
      if (rx_.size() < TSrvCmd::kHeaderSize) return;
      // The length is little-endian: bytes 0x7C 0x03 give 0x037C, 892. A larger announcement is
      // still awaited in full, so the stream stays in step when CommandDone refuses it.
      const int n = uchar(rx_[1]) | uchar(rx_[2]) << 8;
      if (rx_.size() < TSrvCmd::kHeaderSize + n) return;
      const QByteArray packet = rx_.left(TSrvCmd::kHeaderSize + n);
      rx_.remove(0, packet.size());
      scanned_ = 0;
      CommandDone(packet);
      continue;
    }
    // Goes back one byte because a CR may have ended the last read: with 10 bytes scanned and the
    // CR at index 9, an LF arriving now is found from 9.
    const int end = int(rx_.indexOf("\r\n", std::max(0, scanned_ - 1)));
    if (end < 0) {
      scanned_ = int(rx_.size());
      if (rx_.size() > kMaxLine) {
        if (!skipToLineEnd_)
          Log(QString("line of over %1 bytes without CR LF dropped").arg(kMaxLine));
        skipToLineEnd_ = true;
        // A CR at the very end may be the first half of the line end.
        rx_ = rx_.endsWith('\r') ? QByteArray("\r") : QByteArray();
        scanned_ = 0;
      }
      return;
    }
    const QByteArray line = rx_.left(end + 2);
    rx_.remove(0, end + 2);
    scanned_ = 0;
    // This was the tail of an overlong line; normal parsing resumes with the byte after its CR LF.
    if (skipToLineEnd_) {
      skipToLineEnd_ = false;
    } else if (line[0] == ':') {
      FrameDone(line);
    } else {
      // A bare CR LF ends up here too, as 2 bytes of noise.
      Log(QString("noise of %1 bytes dropped").arg(line.size()));
    }
  }
}

void TSimGateway::FrameDone(const QByteArray& frame) {
  TServeNote note;
  const QByteArray answer = plant_.Serve(frame, &note);
  if (answer.isEmpty()) {
    Log(note.Text());
    return;
  }
  // Asked only for frames that get an answer, so a silent request uses up no turn of the pacing.
  const TAnswerPacing::TTurn turn = Pacing.Next();
  note.LateMs = turn.ExtraMs;
  note.Twice = turn.Twice;
  Log(note.Text());
  // TCP keeps the order: what is answered after a late answer waits behind it.
  Send(answer, AnswerDelayMs + turn.ExtraMs);
  if (turn.Twice) Send(answer, AnswerDelayMs + turn.ExtraMs + TAnswerPacing::kRepeatGapMs);
}

void TSimGateway::CommandDone(const QByteArray& packet) {
  TSrvCmd request;
  request.Decode(packet);  // a whole packet always decodes
  // Counted from the packet, which Parse cut to its announced length, so the limit is checked
  // against what the client announced.
  const int announced = int(packet.size()) - TSrvCmd::kHeaderSize;
  TSrvCmd answer;
  if (announced > TSrvCmd::kMaxData) {
    answer.Code = request.Code | TSrvCmd::kFailed;  // more than a packet may carry
    answer.Param = request.Param;
  } else {
    answer = Answer(request);
  }
  Log(QString("$ code %1 param 0x%2 size %3 -> code %4 size %5")
          .arg(request.Code)
          .arg(request.Param, 0, 16)
          .arg(announced)
          .arg(answer.Code)
          .arg(answer.Size()));
  Send(answer.Encode(), AnswerDelayMs);
}

const TGatewaySetting* TSimGateway::FindSetting(uint32_t address) const {
  for (const TGatewaySetting& s : kGatewaySettings)
    if (s.Address == address) return &s;
  return nullptr;
}

bool TSimGateway::Setting(uint32_t address, QByteArray* value) const {
  const TGatewaySetting* setting = FindSetting(address);
  if (!setting) return false;
  if (value) *value = settings_.mid(int(address), setting->Length);
  return true;
}

TSrvCmd TSimGateway::Read(const TSrvCmd& request) const {
  TSrvCmd answer;
  answer.Code = request.Code;
  answer.Param = request.Param;
  if (const TGatewaySetting* setting = FindSetting(request.Param)) {
    // The first data byte of a read is the length wanted; any other length falls through to the
    // refusal below.
    if (request.Size() >= 1 && request.GetByte(0) == setting->Length) {
      answer.SetData(settings_.mid(int(setting->Address), setting->Length));
      return answer;
    }
  } else if (request.Param >= kUserSlotBase &&
             request.Param < kUserSlotBase + kUserSlots * kUserSlotSize &&
             (request.Param - kUserSlotBase) % kUserSlotSize == 0) {
    // Only the start of a slot is accepted: the base address gives slot 0, one slot size further
    // slot 1.
    answer.SetData(UserSlot(int((request.Param - kUserSlotBase) / kUserSlotSize)));
    return answer;
  }
  answer.Code |= TSrvCmd::kFailed;
  return answer;
}

TSrvCmd TSimGateway::Answer(const TSrvCmd& request) {
  TSrvCmd answer;
  answer.Code = request.Code;
  answer.Param = request.Param;
  // Stays false unless a case carries its request out, so each path that breaks early ends as a
  // refusal.
  bool done = false;
  switch (request.Code) {
    case scRead:
      return Read(request);
    case scUpdateDate:
      answer.SetData(GatewayDateText(lastUpdate_).toLatin1());
      done = true;
      break;
    case scWriteBlock: {
      const int n = request.Size();
      // Subtracting n keeps the check free of 32-bit wrap-around: a block of 512 fits up to
      // address 261632, ending exactly at the memory's end.
      if (n > 0 && n <= kMaxBlock && request.Param <= uint32_t(kMemorySize - n)) {
        memory_.replace(int(request.Param), n, request.Data());
        done = true;
      } else if (n > 0 && n <= kMaxBlock && request.Param >= kTopBase &&
                 uint64_t(request.Param) + uint64_t(n) <= 0x100000000ull) {
        // The 64-bit sum lets a block end exactly at 2^32: 512 bytes at 0xFFFFFE00 go to offset
        // 0x3FE00, the last 512 of this memory.
        topMemory_.replace(int(request.Param - kTopBase), n, request.Data());
        done = true;
      }
      break;
    }
    case scWriteSetting: {
      const TGatewaySetting* setting = FindSetting(request.Param);
      // The length must match exactly, since a shorter or longer value would shift the settings
      // behind it.
      if (setting && request.Size() == setting->Length) {
        settings_.replace(int(setting->Address), setting->Length, request.Data());
        done = true;
      }
      break;
    }
    case scEndUpdate: {
      const QDateTime date = ParseGatewayDate(request.AsText());
      if (date.isValid()) {
        lastUpdate_ = date;
        done = true;
      }
      break;
    }
    default:
      break;
  }
  if (!done) answer.Code |= TSrvCmd::kFailed;
  return answer;
}

void TSimGateway::Send(const QByteArray& bytes, int delayMs) {
  if (!client_) return;
  qint64 due = clock_.elapsed() + std::max(0, delayMs);
  // Keeps the queue sorted by due time: bytes due at 102 behind an answer due at 500 also wait
  // until 500.
  if (!pending_.empty()) due = std::max(due, pending_.back().dueMs);
  pending_.push_back({due, bytes});
  // A running timer already aims at the front, which a later entry cannot precede. With a single
  // entry it is started afresh, as it may still run for a queue that was cleared.
  if (!sendTimer_.isActive() || pending_.size() == 1)
    sendTimer_.start(int(std::max<qint64>(0, pending_.front().dueMs - clock_.elapsed())));
}

void TSimGateway::SendDue() {
  const qint64 now = clock_.elapsed();
  while (!pending_.empty() && pending_.front().dueMs <= now) {
    // Bytes that would lift the socket's backlog over the limit are dropped whole, never cut.
    if (client_ && client_->bytesToWrite() + pending_.front().bytes.size() <= kMaxBacklog)
      client_->write(pending_.front().bytes);
    pending_.pop_front();
  }
  if (!pending_.empty()) sendTimer_.start(int(std::max<qint64>(0, pending_.front().dueMs - now)));
}

}  // namespace kvrsim
