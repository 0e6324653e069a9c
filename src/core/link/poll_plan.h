#pragma once

#include <cstdint>

namespace scopera {

class TKVRDevice;

// The reads of one poll pass, in the order they are sent; the status word closes the pass.
enum TPlanRead : int {
  prOutBits = 0,
  prInBits,
  prP,
  prY,
  prB,
  prX,
  prAlarmWord,
  prSetValues,
  prStatusWord,
  kPlanReads,
};

// The read of the plan that a request or answer of `function` at `start` belongs to, or -1.
// Bit reads are told by their function alone, as the dispatch routes them.
int PlanRead(uint8_t function, uint16_t start);

// One bit per read (1 << TPlanRead) that the pass of this device sends: reads of no registers
// are skipped.
uint16_t PlanReadsOf(const TKVRDevice& device);

// Every read the device's pass sends has been answered at least once since its record was
// created (an exception answer counts): until then a sample would hold registers never read.
bool EveryPlanReadAnswered(const TKVRDevice& device);

}  // namespace scopera
