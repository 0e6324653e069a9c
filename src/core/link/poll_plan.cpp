/*
 * Ties the reads of a poll pass to bit numbers, so that a device's planned reads can be compared
 * with those answered. PlanRead sorts a single request, PlanReadsOf builds the device's mask, and
 * EveryPlanReadAnswered tests AnsweredReads against it.
 */
#include "poll_plan.h"

#include "devices/device.h"
#include "link/kvr_command.h"

namespace scopera {

int PlanRead(uint8_t function, uint16_t start) {
  switch (function) {
    case fnReadCoils:
      return prOutBits;
    case fnReadInputBits:
      return prInBits;
    case fnReadInput:
      if (start == regB) return prB;
      if (start == regX) return prX;
      return -1;
    case fnReadHolding:
      switch (start) {
        case regP:
          return prP;
        case regY:
          return prY;
        case regAlarmWord:
          return prAlarmWord;
        case regSetValues:
          return prSetValues;
        case regStatusWord:
          return prStatusWord;
        default:
          return -1;
      }
    default:
      return -1;
  }
}

uint16_t PlanReadsOf(const TKVRDevice& device) {
  // The counts as the pass sends them, one byte each.
  const struct {
    int Read;
    int Count;
  } reads[] = {
      {prOutBits, uint8_t(device.OutQ + device.OutD)},
      {prInBits, uint8_t(device.InE)},
      {prP, uint8_t(device.OutP)},
      {prY, uint8_t(device.OutY)},
      {prB, uint8_t(device.InB)},
      {prX, uint8_t(device.InX)},
      {prAlarmWord, 2},
      {prSetValues, 4},
      {prStatusWord, 2},
  };
  // Counts must match QueuePollPass: a bit for a read it skips would wait for an answer to
  // nothing.
  uint16_t mask = 0;
  for (const auto& r : reads)
    if (r.Count != 0) mask |= uint16_t(1u << r.Read);
  return mask;
}

bool EveryPlanReadAnswered(const TKVRDevice& device) {
  const uint16_t plan = PlanReadsOf(device);
  // Extra answered bits do no harm. With all six variable counts zero the plan is 0x1C0; answers
  // 0x0C0 lack bit 8, the status word, giving false.
  return (device.AnsweredReads & plan) == plan;
}

}  // namespace scopera
