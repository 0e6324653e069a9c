#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace scopera {

enum TBaudRate : int {
  cbr110, cbr300, cbr600, cbr1200, cbr2400, cbr4800, cbr9600, cbr14400, cbr19200, cbr38400,
  cbr56000, cbr57600, cbr115200, cbr128000, cbr256000,
};
enum TParity : int { cpNONE, cpODD, cpEVEN, cpMARK, cpSPACE };
enum TStopBits : int { csbONE, csbONE5, csbTWO };
enum TFlowControl : int { cfcNone, cfcHardware, cfcXonXoff };

// Line events, as bits of the event word.
enum TCommEvent : uint32_t {
  cevRXCHAR = 0x01,
  cevRXFLAG = 0x02,
  cevTXEMPTY = 0x04,
  cevCTS = 0x08,
  cevDSR = 0x10,
  cevRLSD = 0x20,
  cevBREAK = 0x40,
  cevERR = 0x80,
  cevRING = 0x100,
};

// Modem status bits that come with a line event.
enum TModemStatus : uint32_t {
  MS_CTS_ON = 0x10,
  MS_DSR_ON = 0x20,
  MS_RING_ON = 0x40,
  MS_RLSD_ON = 0x80,
};

// The byte channel under port kinds 0 (direct) and 1 (modem). The controller needs only these
// operations; the real port and the in-process simulator both provide them.
class TSerialPort {
 public:
  virtual ~TSerialPort() = default;

  virtual bool Open() = 0;  // false, and no change, when already open
  virtual void Close() = 0;
  virtual bool Connected() const = 0;
  virtual int Write(const QByteArray& text) = 0;    // characters written; 0 on failure
  virtual int Read(char* buffer, int length) = 0;  // what is already waiting; 0 when nothing

  virtual void SetPort(int port) = 0;  // 1-24, only while closed
  virtual void SetBaudRate(TBaudRate rate) = 0;
  virtual void SetByteSize(int bits) = 0;
  virtual void SetParity(TParity parity) = 0;
  virtual void SetStopBits(TStopBits stopBits) = 0;
  virtual void SetFlowControl(TFlowControl flow) = 0;
  virtual void SetEventMask(uint32_t events) = 0;
  virtual int Port() const = 0;
  virtual TBaudRate BaudRate() const = 0;
  virtual int ByteSize() const = 0;
  virtual TParity Parity() const = 0;
  virtual TStopBits StopBits() const = 0;

  // Raised on the main thread, one at a time.
  std::function<void(int waiting)> OnCharReceived;
  std::function<void(uint32_t events, uint32_t modemStatus)> OnCommEvent;
  // Why an open failed or the line was lost, for the controller error log.
  std::function<void(const QString& text)> OnLog;
};

}  // namespace scopera
