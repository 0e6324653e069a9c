#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "link/eth_client.h"
#include "plant_config.h"
#include "platform/message_pump.h"
#include "sim_gateway.h"
#include "sim_line.h"
#include "sim_plant.h"
#include "sim_tty.h"

namespace scopera::testing {

inline kvrsim::TPlantConfig PlantOf(std::initializer_list<const char*> specs) {
  kvrsim::TPlantConfig config;
  for (const char* spec : specs) config.Devices.push_back(*kvrsim::ParseDeviceSpec(spec, nullptr));
  return config;
}

// The simulated gateway in this process, on a free port of 127.0.0.1.
class GatewayRig {
 public:
  GatewayRig() : plant_(PlantOf({"1"}), 1), gateway_(plant_) {
    gateway_.AnswerDelayMs = 0;
    QString error;
    listening_ = gateway_.Listen(0, &error);
  }
  bool Listening() const { return listening_; }
  uint16_t Port() const { return gateway_.Port(); }
  kvrsim::TSimGateway& Gateway() { return gateway_; }

  // A gateway client connected to it, as the settings dialog leaves it for the pages.
  bool Connect(TEthClient& client) {
    client.SetHost("127.0.0.1");
    client.SetPort(Port());
    return (client.Active() || client.Connect()) &&
           PumpUntil([this] { return gateway_.HasClient(); }, 5000);
  }

 private:
  kvrsim::TSimPlant plant_;
  kvrsim::TSimGateway gateway_;
  bool listening_ = false;
};

// Simulated controllers on a pty of this process: the station opens the slave side, and every
// byte it writes is seen here, noise included.
class LineRig {
 public:
  explicit LineRig(std::initializer_list<const char*> devices = {"1"})
      : plant_(PlantOf(devices), 1) {
    QString error;
    if (!pty_.Open(&error)) return;
    line_ = std::make_unique<kvrsim::TSimLine>(plant_, pty_.Master());
    line_->AnswerDelayMs = 0;
    line_->OnReceived = [this](const QByteArray& bytes) { Received += bytes; };
    line_->OnLog = [this](const QString& text) {
      if (text.contains("answered")) ++Answered;
    };
  }
  bool Ok() const { return line_ != nullptr; }
  QString SlavePath() const { return QString::fromLocal8Bit(pty_.SlavePath()); }

  QByteArray Received;
  int Answered = 0;

 private:
  kvrsim::TSimPlant plant_;
  kvrsim::TPty pty_;
  std::unique_ptr<kvrsim::TSimLine> line_;
};

}  // namespace scopera::testing
