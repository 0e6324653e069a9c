/*
 * Turns commands into Modbus ASCII frame lines and hex text back into commands. For sending,
 * AppendLrc must run before EncodeFrame, which adds no checksum itself; for receiving, CheckLrc
 * verifies and strips the byte that DecodePairs left at the end of Data.
 */
#include "kvr_command.h"

namespace scopera {

uint8_t Lrc(const TKVRCommand& command) {
  uint8_t sum = command.Addr + command.Cmd;
  for (char c : command.Data) sum += uint8_t(c);
  // Addr 1, Cmd 3 and Data FE C0 00 01 sum to 0x1C3, kept as 0xC3, so the checksum is 0x3D.
  return uint8_t(-sum);
}

void AppendLrc(TKVRCommand& command) { command.AppendByte(Lrc(command)); }

bool CheckLrc(TKVRCommand& command) {
  if (command.Data.isEmpty()) return false;
  uint8_t sum = command.Addr + command.Cmd;
  for (char c : command.Data) sum += uint8_t(c);
  if (sum != 0) return false;
  command.Data.chop(1);
  return true;
}

QByteArray EncodeFrame(const TKVRCommand& command) {
  static const char kHex[] = "0123456789ABCDEF";
  QByteArray frame(1 + 2 * (2 + command.Data.size()) + 2, Qt::Uninitialized);
  char* out = frame.data();
  *out++ = ':';
  auto put = [&out](uint8_t b) {
    *out++ = kHex[b >> 4];
    *out++ = kHex[b & 0x0F];
  };
  put(command.Addr);
  put(command.Cmd);
  for (char c : command.Data) put(uint8_t(c));
  *out++ = '\r';
  *out++ = '\n';
  return frame;
}

int DecodePairs(const char* text, int length, TKVRCommand& out) {
  int pos = 0;
  int index = 0;
  out.Data.clear();
  out.Data.reserve(length / 2);
  while (length - pos >= 2) {
    const int hi = HexDigit(text[pos]);
    const int lo = HexDigit(text[pos + 1]);
    if (hi < 0 || lo < 0) break;
    const uint8_t byte = uint8_t(hi << 4 | lo);
    // Text with fewer than two pairs leaves Cmd, or both Addr and Cmd, as the caller passed them.
    if (index == 0)
      out.Addr = byte;
    else if (index == 1)
      out.Cmd = byte;
    else
      out.AppendByte(byte);
    ++index;
    pos += 2;
  }
  return pos;
}

}  // namespace scopera
