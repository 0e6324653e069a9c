#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>

#include "answer_pacing.h"
#include "link/srv_cmd.h"
#include "sim_plant.h"

class QTcpServer;
class QTcpSocket;

namespace kvrsim {

// The Nexoda gateway on 127.0.0.1: frame texts (':' ... CR LF) go to the plant and its answers
// come back; '$' commands (8 bytes of header and the data their length announces, no line end)
// read and write the gateway's settings, list its users and take an update into its memory.
//
// One client at a time: a new connection replaces the one before, so a station that lost its
// connection without the simulator noticing can always come back.
//
// From the client: a line that starts with neither ':' nor '$' is noise and is dropped through
// its CR LF, so a '$' inside noise never swallows the frames after it. A line still without CR
// LF after 64 KiB is dropped, and so is everything up to the next CR LF. A request the plant
// does not answer gets nothing back.
//
// Commands are answered with the request's parameter; a refusal is the code with bit 7 set and
// no data. Refused: a command announcing more than 892 data bytes, a read anywhere but a
// setting (asking exactly its length) or a user slot, a block outside the memories, empty or over
// 512 bytes, a setting written with a value of the wrong length, an unknown code, and an end of
// update whose date text does not parse (the date of the last update stays as it was).
class TSimGateway : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMemorySize = 256 * 1024;
  static constexpr int kMaxBlock = 512;
  static constexpr int kMaxLine = 64 * 1024;

  explicit TSimGateway(TSimPlant& plant, QObject* parent = nullptr);
  ~TSimGateway() override;

  // Listens on 127.0.0.1:port; port 0 lets the system choose (see Port()).
  bool Listen(uint16_t port, QString* error);
  uint16_t Port() const;

  bool HasClient() const;
  // Bytes to the client as they are, after anything already due; nothing without a client.
  void Send(const QByteArray& bytes, int delayMs = 0);
  // Closes the client's connection; false when there is none.
  bool Drop();

  // What code 18 reads at the setting's address; false for an address that is no setting.
  bool Setting(uint32_t address, QByteArray* value) const;
  // The update memory code 24 writes: kMemorySize bytes from address 0 (where compiled updates
  // keep their directory, at 0x4000) and as many at the top of the 32-bit space (where they put
  // the files' contents, downward from 2^32).
  const QByteArray& Memory() const { return memory_; }
  const QByteArray& TopMemory() const { return topMemory_; }
  static constexpr uint32_t kTopBase = uint32_t(0x100000000ull - kMemorySize);
  QDateTime LastUpdate() const { return lastUpdate_; }
  // Bytes held from the client that are not yet a whole frame text or command.
  int Buffered() const { return int(rx_.size()); }

  int AnswerDelayMs = 2;
  TAnswerPacing Pacing;  // late (and doubled) frame answers; commands keep their time
  // One line per connection, request and command, for --verbose.
  std::function<void(const QString&)> OnLog;

 private:
  void Accept();
  void ReadReady();
  void Parse();
  void FrameDone(const QByteArray& frame);
  void CommandDone(const QByteArray& packet);
  scopera::TSrvCmd Answer(const scopera::TSrvCmd& request);
  scopera::TSrvCmd Read(const scopera::TSrvCmd& request) const;
  const scopera::TGatewaySetting* FindSetting(uint32_t address) const;
  void SendDue();
  void Log(const QString& text);

  TSimPlant& plant_;
  QTcpServer* server_;
  QPointer<QTcpSocket> client_;
  QTimer sendTimer_;
  QElapsedTimer clock_;

  QByteArray rx_;
  int scanned_ = 0;             // where the search for CR LF in rx_ goes on
  bool skipToLineEnd_ = false;  // dropping noise or an overlong line through its CR LF
  struct TPending {
    qint64 dueMs;
    QByteArray bytes;
  };
  std::deque<TPending> pending_;

  QByteArray settings_;  // the settings at their addresses
  QByteArray memory_;
  QByteArray topMemory_;
  QDateTime lastUpdate_;
};

}  // namespace kvrsim
