/*
 * Builds a playable but noiseless sound in memory, so tests need no audio file on disk.
 */
#pragma once

#include <QByteArray>

#include <cstdint>

namespace scopera::testing {

// A one-second silent WAV file (PCM, 8 kHz, mono, 8 bits).
inline QByteArray SilentWav() {
  const int samples = 8000;
  QByteArray wav;
  const auto u32 = [&wav](uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.append(char(v >> (8 * i)));
  };
  const auto u16 = [&wav](uint16_t v) {
    wav.append(char(v));
    wav.append(char(v >> 8));
  };
  wav.append("RIFF");
  // 36 header bytes follow this field besides the samples, so 8036 here.
  u32(36 + samples);
  wav.append("WAVEfmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(8000);
  u16(1);
  u16(8);
  wav.append("data");
  u32(samples);
  // Unsigned 8-bit samples rest at 0x80; zeros would be full negative swing.
  wav.append(QByteArray(samples, char(0x80)));
  return wav;
}

}  // namespace scopera::testing
