#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace scopera {

// The transport of port kind 2: TCP to the gateway, which forwards frame texts to the bus.
class TGatewayClient {
 public:
  virtual ~TGatewayClient() = default;

  virtual bool Connect() = 0;
  virtual bool Disconnect() = 0;
  virtual bool Active() const = 0;
  // -1 when the send failed; 0 when sent without waiting.
  virtual int SendText(QByteArray& text, bool wait) = 0;

  virtual void SetHost(const QString& host) = 0;
  virtual void SetPort(uint16_t port) = 0;
  virtual void SetTimeOut(int ms) = 0;    // at least 1500
  virtual void SetPullDelay(int ms) = 0;  // at least 100
  virtual QString Host() const = 0;
  virtual uint16_t Port() const = 0;
  virtual int TimeOut() const = 0;
  virtual int PullDelay() const = 0;

  std::function<void(const QByteArray& text)> OnFrame;  // a line beginning with ':'
  std::function<void(uint8_t state)> OnActive;          // 1 connected, 0 not, 2 no address
  std::function<void(int code, const QString& text)> OnLog;
};

}  // namespace scopera
