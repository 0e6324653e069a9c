#pragma once

#include "link/gateway_client.h"

namespace scopera::bench {

// For controllers that run on a serial port: the gateway is never there.
class NoGateway : public TGatewayClient {
 public:
  bool Connect() override { return false; }
  bool Disconnect() override { return false; }
  bool Active() const override { return false; }
  int SendText(QByteArray&, bool) override { return -1; }
  void SetHost(const QString&) override {}
  void SetPort(uint16_t) override {}
  void SetTimeOut(int) override {}
  void SetPullDelay(int) override {}
  QString Host() const override { return {}; }
  uint16_t Port() const override { return 0; }
  int TimeOut() const override { return 1500; }
  int PullDelay() const override { return 100; }
};

}  // namespace scopera::bench
