#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

#include "answer_pacing.h"
#include "link/serial_port.h"
#include "sim_bus.h"
#include "sim_modem.h"

namespace kvrsim {

// A serial port whose far end is a simulated bus, inside the same process. Answers arrive
// through the event loop after a delay, in one piece or in chunks, like a real line.
class TSimSerialPort : public QObject, public scopera::TSerialPort {
  Q_OBJECT

 public:
  explicit TSimSerialPort(TSimBus& bus, QObject* parent = nullptr);

  bool Open() override;
  void Close() override;
  bool Connected() const override { return open_; }
  int Write(const QByteArray& text) override;
  int Read(char* buffer, int length) override;

  void SetPort(int port) override;
  void SetBaudRate(scopera::TBaudRate rate) override { baud_ = rate; }
  void SetByteSize(int bits) override;
  void SetParity(scopera::TParity parity) override { parity_ = parity; }
  void SetStopBits(scopera::TStopBits stopBits) override { stopBits_ = stopBits; }
  void SetFlowControl(scopera::TFlowControl flow) override { flow_ = flow; }
  void SetEventMask(uint32_t events) override { eventMask_ = events; }
  int Port() const override { return port_; }
  scopera::TBaudRate BaudRate() const override { return baud_; }
  int ByteSize() const override { return byteSize_; }
  scopera::TParity Parity() const override { return parity_; }
  scopera::TStopBits StopBits() const override { return stopBits_; }

  // Characters arriving from the line, as if the bus had sent them.
  void Inject(const QByteArray& text);

  TSimModem* Modem = nullptr;  // set: a Hayes modem sits between the port and the bus
  int ModemDelayMs = 50;
  int AnswerDelayMs = 0;
  int ChunkSize = 0;     // 0: each answer arrives whole
  TAnswerPacing Pacing;  // late and doubled answers
  // Requests the bus leaves unanswered, as a controller that misses them (the frame text).
  std::function<bool(const QByteArray& frame)> Drops;
  bool FailOpen = false;
  bool FailWrite = false;
  int Writes = 0;
  QByteArray LastWritten;

 private:
  void Deliver(const QByteArray& text);

  TSimBus& bus_;
  bool open_ = false;
  QByteArray pendingRequest_;
  QByteArray rx_;
  int port_ = 1;
  scopera::TBaudRate baud_ = scopera::cbr9600;
  int byteSize_ = 8;
  scopera::TParity parity_ = scopera::cpNONE;
  scopera::TStopBits stopBits_ = scopera::csbONE;
  scopera::TFlowControl flow_ = scopera::cfcNone;
  uint32_t eventMask_ = scopera::cevRXCHAR;
};

}  // namespace kvrsim
