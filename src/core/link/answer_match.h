#pragma once

#include "link/kvr_command.h"

namespace scopera {

// Modbus ASCII carries no transaction number: an answer is told from a late, repeated or
// foreign one only by its shape. True when `answer` (checksum already removed) can be the
// answer to `request`: the same address, the same function or its exception form (one code
// byte), and the size the request asks for -
//   1, 2      a byte count of one byte per eight points asked, then those bytes;
//   3, 4      a byte count of twice the registers asked, then those registers;
//   6         the echo of the request;
//   16        the echo of its start register and register count;
//   0x41      an identification (at least the fourteen bytes that carry the identity);
//   anything else (switching) the same function, whatever it carries.
bool AnswerFits(const TKVRCommand& request, const TKVRCommand& answer);

}  // namespace scopera
