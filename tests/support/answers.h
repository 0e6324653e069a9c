#pragma once

#include <initializer_list>

#include "link/kvr_command.h"

namespace scopera::testing {

// An answer as the line would bring it: address, function and data bytes.
inline TKVRCommand Answer(uint8_t addr, uint8_t cmd, std::initializer_list<uint8_t> data) {
  TKVRCommand c;
  c.Addr = addr;
  c.Cmd = cmd;
  for (uint8_t b : data) c.AppendByte(b);
  return c;
}

// Identification with B 4, X 2, E 6, Q 2, D 1, P 2, Y 4.
inline TKVRCommand Identity(uint8_t addr, uint8_t model = 23, uint8_t version = 23) {
  return Answer(addr, fnIdentify, {0, model, 0, version, 0, 0, 4, 2, 0, 6, 2, 1, 2, 4});
}

}  // namespace scopera::testing
