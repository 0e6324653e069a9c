#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/date_time.h"

namespace scopera {

// One sample of a controller: its current values in memory and, byte for byte, one record of
// its sample file (152 bytes, little-endian, no padding).
struct TSampleRecord {
  uint32_t StatusWord = 0;  // bits 0-23 process flags, 24-26 operating state
  uint32_t AlarmWord = 0;   // bits 0-16 alarms
  uint8_t Reserved[8] = {};
  uint32_t OutBits = 0;  // bit i: output i, the Q relays first, then the D triacs
  uint32_t InBits = 0;   // bit i: input E(i+1)
  int16_t P[12] = {};    // tenths
  int16_t Y[12] = {};
  int16_t B[12] = {};
  int16_t X[12] = {};
  int16_t SV[8] = {};  // SV1, HUM, SV2, GEAR, MODE, three spare
  TDateTime RunStart = 0;
  TDateTime SampleTime = 0;
};

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "sample files are little-endian records");
static_assert(sizeof(double) == 8, "TDateTime is a 64-bit IEEE double");
static_assert(sizeof(TSampleRecord) == 152, "a sample record is 152 bytes");
static_assert(offsetof(TSampleRecord, StatusWord) == 0);
static_assert(offsetof(TSampleRecord, AlarmWord) == 4);
static_assert(offsetof(TSampleRecord, Reserved) == 8);
static_assert(offsetof(TSampleRecord, OutBits) == 16);
static_assert(offsetof(TSampleRecord, InBits) == 20);
static_assert(offsetof(TSampleRecord, P) == 24);
static_assert(offsetof(TSampleRecord, Y) == 48);
static_assert(offsetof(TSampleRecord, B) == 72);
static_assert(offsetof(TSampleRecord, X) == 96);
static_assert(offsetof(TSampleRecord, SV) == 120);
static_assert(offsetof(TSampleRecord, RunStart) == 136);
static_assert(offsetof(TSampleRecord, SampleTime) == 144);

using TKVRRCArray = std::vector<TSampleRecord>;

}  // namespace scopera
