#pragma once

#include <QByteArray>

#include <cstdint>

namespace scopera {

// One request in the queue, or one decoded answer. In an answer, bit 7 of Cmd marks an
// exception, and the checksum byte is gone from Data once it has been verified.
struct TKVRCommand {
  uint8_t Addr = 0;
  uint8_t Cmd = 0;
  QByteArray Data;

  uint8_t Byte(int i) const { return uint8_t(Data[i]); }
  void AppendByte(uint8_t value) { Data.append(char(value)); }
};

// Function codes the station sends.
enum TKVRFunction : uint8_t {
  fnReadCoils = 1,
  fnReadInputBits = 2,
  fnReadHolding = 3,
  fnReadInput = 4,
  fnWriteSetValue = 6,
  fnWriteAlarmWord = 16,
  fnIdentify = 0x41,
  fnSwitchOn = 0x44,
  fnSwitchOff = 0x45,
};

constexpr uint8_t kExceptionBit = 0x80;

// Start registers of the poll plan; answers to reads carry no register, so they are routed by
// the start register of the last request sent.
enum TKVRRegister : uint16_t {
  regB = 0x0000,
  regX = 0x0100,
  regSetValues = 0xFEC0,
  regStatusWord = 0xFE80,
  regAlarmWord = 0xFF01,
  regY = 0xFF80,
  regP = 0xFFC0,
  regNone = 0xFFFF,
};

// The Modbus ASCII longitudinal checksum: the two's complement of the 8-bit sum.
uint8_t Lrc(const TKVRCommand& command);
void AppendLrc(TKVRCommand& command);
// True when Addr + Cmd + all of Data sum to zero; then the checksum byte is taken off Data.
// A frame without a checksum byte is never valid.
bool CheckLrc(TKVRCommand& command);
// ":" + hex pairs (upper case) + CR LF; Data must already end with the checksum.
QByteArray EncodeFrame(const TKVRCommand& command);

// The value of one hex digit, either case, or -1.
inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes hex pairs into Addr, Cmd and Data. Returns the number of characters consumed: it
// stops at the first pair that is not hexadecimal, and leaves a single last character alone.
int DecodePairs(const char* text, int length, TKVRCommand& out);

}  // namespace scopera
