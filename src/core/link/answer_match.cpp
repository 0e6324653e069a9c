/*
 * Judges an answer by its shape alone: address first, then the exception form, then the function,
 * and last the size or echo that the request implies. It changes nothing and holds no state.
 */
#include "answer_match.h"

namespace scopera {

namespace {
// The identity fills the first fourteen bytes of an identification answer.
constexpr int kIdentityBytes = 14;

int RequestedCount(const TKVRCommand& request) {
  return request.Byte(2) << 8 | request.Byte(3);
}

// A byte count followed by exactly that many bytes.
bool CountedBlock(const TKVRCommand& answer, int bytes) {
  return bytes <= 0xFF && answer.Data.size() == 1 + bytes && answer.Byte(0) == bytes;
}
}  // namespace

bool AnswerFits(const TKVRCommand& request, const TKVRCommand& answer) {
  if (answer.Addr != request.Addr) return false;
  if (answer.Cmd == (request.Cmd | kExceptionBit) && !(request.Cmd & kExceptionBit))
    return answer.Data.size() == 1;
  if (answer.Cmd != request.Cmd) return false;
  switch (request.Cmd) {
    case fnReadCoils:
    case fnReadInputBits:
      // Points round up to whole bytes: 10 points give (10 + 7) / 8 = 2, so the answer holds 3
      // bytes. The size test comes first because RequestedCount reads bytes 2 and 3.
      return request.Data.size() == 4 && CountedBlock(answer, (RequestedCount(request) + 7) / 8);
    case fnReadHolding:
    case fnReadInput:
      return request.Data.size() == 4 && CountedBlock(answer, 2 * RequestedCount(request));
    case fnWriteSetValue:
      return answer.Data == request.Data;
    case fnWriteAlarmWord:
      return request.Data.size() >= 4 && answer.Data == request.Data.left(4);
    case fnIdentify:
      return answer.Data.size() >= kIdentityBytes;
    default:
      return true;
  }
}

}  // namespace scopera
