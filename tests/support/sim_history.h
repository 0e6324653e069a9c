#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "devices/device.h"
#include "devices/sample_record.h"
#include "sim_bus.h"

namespace scopera::testing {

// What a simulated controller serves, pass by pass: its values drift only at the first request
// after a status-word read, by its own seeded generator, so state k (the values after k
// status-word reads) follows from the bus seed alone, whatever the timing. A controller built
// here with the same seed, address, model and version walks through the same states.
//
// A recorded sample is sound when each of its blocks (the B, X, P and Y registers, the bits,
// the words, the set values) is one the controller served at some state, and the states of a
// block never go back from one record to the next. A read that failed keeps the block of an
// earlier state; a value stored in a register it does not belong to matches no state at all.
class SimHistory {
 public:
  SimHistory(uint32_t busSeed, uint8_t address, int model, int version, int states = 4000)
      : bus_(busSeed) {
    kvrsim::TSimController& sim = bus_.Add(address, model, version);
    counts_ = sim.Counts();
    states_.reserve(size_t(states));
    for (int k = 0; k < states; ++k) {
      states_.push_back(sim.Values());
      sim.Drift();
    }
    seen_.fill(0);
  }

  const kvrsim::TSimCounts& Counts() const { return counts_; }
  const kvrsim::TSimValues& State(int k) const { return states_[size_t(k)]; }

  // Checks the next record of the device's file (records must come in file order).
  ::testing::AssertionResult Next(const TSampleRecord& record) {
    const kvrsim::TSimValues& first = states_.front();
    // Words and set values do not drift.
    if (record.StatusWord != first.StatusWord)
      return ::testing::AssertionFailure() << "status word " << record.StatusWord;
    if (record.AlarmWord != first.AlarmWord)
      return ::testing::AssertionFailure() << "alarm word " << record.AlarmWord;
    for (int j = 0; j < 3; ++j)
      if (record.SV[j] != first.SetValues[j])
        return ::testing::AssertionFailure() << "set value " << j << ": " << record.SV[j];
    if (record.SV[kGEAR] != first.SetValues[kGEAR] + 1)
      return ::testing::AssertionFailure() << "GEAR " << record.SV[kGEAR];

    const struct {
      const char* name;
      const int16_t* recorded;
      int count;
    } blocks[] = {
        {"B", record.B, counts_.InB},
        {"X", record.X, counts_.InX},
        {"P", record.P, counts_.OutP},
        {"Y", record.Y, counts_.OutY},
    };
    for (int b = 0; b < 4; ++b) {
      const auto matches = [&](const kvrsim::TSimValues& v) {
        const int16_t* served = b == 0 ? v.B : b == 1 ? v.X : b == 2 ? v.P : v.Y;
        return std::equal(blocks[b].recorded, blocks[b].recorded + blocks[b].count, served);
      };
      if (!Advance(b, matches)) {
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << blocks[b].name << " block {";
        for (int i = 0; i < blocks[b].count; ++i)
          failure << (i ? ", " : "") << blocks[b].recorded[i];
        return failure << "} was never served from state " << seen_[size_t(b)] << " on";
      }
    }
    if (!Advance(4, [&](const kvrsim::TSimValues& v) { return v.InBits == record.InBits; }))
      return ::testing::AssertionFailure() << "input bits " << record.InBits;
    if (!Advance(5, [&](const kvrsim::TSimValues& v) { return v.OutBits == record.OutBits; }))
      return ::testing::AssertionFailure() << "output bits " << record.OutBits;
    return ::testing::AssertionSuccess();
  }

 private:
  // Moves block `b` to the first state from its last one on that `matches`; false when none.
  template <typename Match>
  bool Advance(int b, Match matches) {
    for (size_t k = seen_[size_t(b)]; k < states_.size(); ++k) {
      if (matches(states_[k])) {
        seen_[size_t(b)] = k;
        return true;
      }
    }
    return false;
  }

  kvrsim::TSimBus bus_;
  kvrsim::TSimCounts counts_;
  std::vector<kvrsim::TSimValues> states_;
  std::array<size_t, 6> seen_;
};

}  // namespace scopera::testing
