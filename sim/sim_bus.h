#pragma once

#include <QByteArray>

#include <memory>
#include <vector>

#include "sim_controller.h"

namespace kvrsim {

// Register counts per model, all within what the station's sample record holds.
TSimCounts DefaultCounts(int model);

// A bus of simulated controllers that answers frame texts with frame texts.
class TSimBus {
 public:
  explicit TSimBus(uint32_t seed = 1) : seed_(seed) {}

  TSimController& Add(uint8_t address, int model, int version);
  TSimController& Add(uint8_t address, int model, int version, TSimCounts counts);
  TSimController* Find(uint8_t address);
  const std::vector<std::unique_ptr<TSimController>>& Controllers() const { return controllers_; }

  // One request frame (":" ... CR LF) in, the answer frame out; empty when nobody answers
  // (unknown address, a muted controller, a bad checksum or text that is not a frame).
  QByteArray Serve(const QByteArray& frame);
  int Served() const { return served_; }

 private:
  std::vector<std::unique_ptr<TSimController>> controllers_;
  uint32_t seed_;
  int served_ = 0;
};

}  // namespace kvrsim
