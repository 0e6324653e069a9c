#pragma once

#include <QByteArray>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "link/kvr_command.h"

namespace kvrsim::testing {

using scopera::TKVRCommand;

// A request frame text with its checksum.
inline QByteArray Frame(uint8_t addr, uint8_t fn, std::initializer_list<int> data = {}) {
  TKVRCommand c;
  c.Addr = addr;
  c.Cmd = fn;
  for (int b : data) c.AppendByte(uint8_t(b));
  scopera::AppendLrc(c);
  return scopera::EncodeFrame(c);
}

// A register or bit read: start register, then count, both big-endian.
inline QByteArray ReadFrame(uint8_t addr, uint8_t fn, uint16_t start, uint16_t count) {
  return Frame(addr, fn, {start >> 8, start & 0xFF, count >> 8, count & 0xFF});
}

// An answer frame text taken apart, its checksum checked and removed; nothing when it is not a
// whole valid frame.
inline std::optional<TKVRCommand> Decode(const QByteArray& frame) {
  if (!frame.startsWith(':') || !frame.endsWith("\r\n")) return std::nullopt;
  TKVRCommand c;
  const int length = int(frame.size()) - 3;
  if (length < 6 || scopera::DecodePairs(frame.constData() + 1, length, c) != length)
    return std::nullopt;
  if (!scopera::CheckLrc(c)) return std::nullopt;
  return c;
}

// Register i of a read answer (byte count first, then big-endian words).
inline int16_t Register(const TKVRCommand& answer, int i) {
  return int16_t(answer.Byte(1 + 2 * i) << 8 | answer.Byte(2 + 2 * i));
}

// The 32-bit word of a two-register read (alarm word, status word), high word first.
inline uint32_t DoubleWord(const TKVRCommand& answer) {
  return uint32_t(uint16_t(Register(answer, 0))) << 16 | uint16_t(Register(answer, 1));
}

}  // namespace kvrsim::testing
