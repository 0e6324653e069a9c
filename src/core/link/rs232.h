#pragma once

#include <QObject>
#include <QSerialPort>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

#include "link/serial_port.h"

namespace scopera {

// Reads the modem lines of an open port as modem status bits; false when the port has none
// (a pty, or an adapter without them).
class TModemLines {
 public:
  virtual ~TModemLines() = default;
  virtual bool Read(uint32_t* status) = 0;
};

// The serial port: COMn resolved to a device, the line settings kept in the form the station
// has always stored them (a device-control flag word included), and every notification handed
// to the owner on the main thread, one at a time: a handler that pumps the event loop never
// sees a second notification inside it.
//
// Modem lines: Linux tells no one when CTS, DSR, RING or carrier change, so while the port is
// open and the event mask asks for any of them the lines are read every 100 ms (a ring lasts
// about two seconds). A port without modem lines, such as a pty, is watched no further.
class TComm : public QObject, public TSerialPort {
  Q_OBJECT

 public:
  explicit TComm(QObject* parent = nullptr);
  ~TComm() override;

  bool Open() override;
  void Close() override;
  bool Connected() const override { return connected_; }
  int Write(const QByteArray& text) override;
  int Read(char* buffer, int length) override;

  void SetPort(int port) override;
  void SetBaudRate(TBaudRate rate) override;
  void SetByteSize(int bits) override;
  void SetParity(TParity parity) override;
  void SetStopBits(TStopBits stopBits) override;
  void SetFlowControl(TFlowControl flow) override;
  void SetEventMask(uint32_t events) override;
  void SetInBufSize(int size);
  void SetOutBufSize(int size);

  int Port() const override { return portNumber_; }
  TBaudRate BaudRate() const override;
  int ByteSize() const override { return byteSize_; }
  TParity Parity() const override { return parity_; }
  TStopBits StopBits() const override { return stopBits_; }
  TFlowControl FlowControl() const;
  uint32_t FlagWord() const { return flags_; }
  uint32_t EventMask() const { return eventMask_; }
  int InBufSize() const { return inBufSize_; }
  int OutBufSize() const { return outBufSize_; }
  QString DevicePath() const { return path_; }  // as resolved by the last Open

  // A test's stand-in for the port's own lines.
  void SetModemLines(TModemLines* lines);

  // Line errors, as Qt names them (QSerialPort::SerialPortError).
  std::function<void(uint32_t errors)> OnCommError;

  // Present for the settings dialog; the station itself does not use them.
  char XonChar = 0x11;
  char XoffChar = 0x13;
  char ErrorChar = 0;
  char EofChar = 0;
  char EvtChar = 0;
  uint16_t XOnLimit = 2048;
  uint16_t XOffLimit = 512;

  static constexpr int kLinePollMs = 100;

 private:
  void Apply();
  void Post(std::function<void()> notification);
  void Drain();
  void OnReadyRead();
  void OnError(QSerialPort::SerialPortError error);
  void PollLines();
  bool ReadLines(uint32_t* status);
  bool WatchesLines() const;

  QSerialPort serial_;
  QTimer linePoll_;
  std::unique_ptr<TModemLines> ownLines_;
  TModemLines* lines_;
  uint32_t lastLines_ = 0;
  bool connected_ = false;
  QString path_;
  QString openError_;  // why the last open failed, as the error handler saw it
  int portNumber_ = 1;
  int baudRate_ = 9600;
  int byteSize_ = 8;
  TParity parity_ = cpNONE;
  TStopBits stopBits_ = csbONE;
  uint32_t flags_ = 0x0011;  // binary mode, DTR enabled, no handshake
  uint32_t eventMask_ = cevRXCHAR;
  int inBufSize_ = 2048;
  int outBufSize_ = 2048;

  std::deque<std::function<void()>> pending_;
  bool charsQueued_ = false;
  bool notifying_ = false;
  bool drainScheduled_ = false;
};

}  // namespace scopera
