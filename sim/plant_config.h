#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim_controller.h"

namespace kvrsim {

// What a controller is when nothing else is said: a mid-size unit with firmware 1.0.
constexpr int kDefaultModel = 23;
constexpr int kDefaultVersion = 10;

// One controller of a simulated plant: who it is, what it has, the values it starts with and how
// it misbehaves. Values left out keep the ones the seed gives.
struct TPlantDevice {
  int Address = 0;
  int Model = kDefaultModel;
  int Version = kDefaultVersion;
  TSimCounts Counts;

  // Starting values in tenths, as on the wire (B1=215 is 21.5).
  std::optional<int16_t> B[12], X[12], P[12], Y[12];
  std::optional<int16_t> SetValues[5];  // SV1, HUM, SV2, GEAR, MODE
  // What the controller takes for each set value (as on the wire); writes outside are refused.
  TSetValueRange Ranges[5] = {kSetValueRanges[0], kSetValueRanges[1], kSetValueRanges[2],
                              kSetValueRanges[3], kSetValueRanges[4]};
  std::optional<uint32_t> InBits, OutBits, AlarmWord, StatusWord;

  // Seconds after the start when AlarmBits are raised in the alarm word (once); < 0: never.
  double AlarmAfter = -1;
  uint32_t AlarmBits = 1;
  // Silent for MuteFor seconds out of every MuteEvery seconds, the first time after MuteEvery.
  double MuteEvery = 0;
  double MuteFor = 10;
  // Every DropEvery-th request addressed to it goes unanswered; 0: none.
  int DropEvery = 0;
  bool Muted = false;  // starts silent, until `unmute`
};

struct TPlantConfig {
  std::vector<TPlantDevice> Devices;
};

// "ADDR[:MODEL[:VERSION]]" as given to --device; counts from the model's table.
std::optional<TPlantDevice> ParseDeviceSpec(const QString& text, QString* error);

// Reads a plant file (see kvr-sim --help for the format) and adds its controllers to `plant`.
// On a fault returns false with `error` naming the section and the key; `plant` is unchanged.
bool LoadPlantFile(const QString& path, TPlantConfig& plant, QString* error);

// Adds a controller unless its address is taken.
bool AddDevice(TPlantConfig& plant, const TPlantDevice& device, QString* error);

// Decimal, or hexadecimal after "0x"; the whole text must be the number.
std::optional<uint32_t> ParseWord(const QString& text);

}  // namespace kvrsim
