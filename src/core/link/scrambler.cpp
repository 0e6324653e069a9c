#include "scrambler.h"

#include <QRandomGenerator>
#include <cstdint>

namespace scopera {

namespace {

constexpr int kA = 128;  // block offsets of the two bytes that choose the slots
constexpr int kB = 129;

// Everything derived from a and b, in byte arithmetic.
struct TLayout {
  uint8_t base;
  uint8_t step;  // odd, so the 128 slots are all different
  int r;         // rotation count

  TLayout(uint8_t a, uint8_t b)
      : base(uint8_t(a + b + (((a >> 4) ^ b) & 0x0F))),
        step(uint8_t(((((b >> 4) ^ a) & 0x0F) - (a + b)) | 1)),
        r(step & 7) {}
  int Slot(int k) const { return (k * step + base) & 0x7F; }
};

uint8_t RotateLeft(uint8_t v, int r) {
  return uint8_t(v << r | v >> ((8 - r) & 7));
}
uint8_t RotateRight(uint8_t v, int r) {
  return uint8_t(v >> r | v << ((8 - r) & 7));
}

}  // namespace

QByteArray Scramble(const QByteArray& text) {
  if (text.size() > kScramblerTextMax) return QByteArray();
  // Reseeding from the clock on every call would give the same block twice within one tick; the
  // global generator, seeded once from the system, does not. Nothing here depends on a secret.
  QRandomGenerator* random = QRandomGenerator::global();
  QByteArray block(kScramblerBlockSize, '\0');
  for (char& byte : block) byte = char(random->bounded(255));  // filler, a and b: 0-254
  const TLayout layout{uchar(block[kA]), uchar(block[kB])};
  for (int i = 0; i < kScramblerTextMax; ++i) {
    // A shorter text carries its terminating 0 in a pair of its own.
    const uint8_t c = i < text.size() ? uchar(text[i]) : 0;
    const int p = layout.Slot(2 * i);
    const int q = layout.Slot(2 * i + 1);
    const uint8_t l1 = uchar(block[p]) & 0x0F;
    const uint8_t l2 = uchar(block[q]) & 0x0F;
    const uint8_t x = uint8_t((((c ^ l2) << 4) & 0xF0) | l1);
    const uint8_t y = uint8_t((((l1 << 4) ^ c) & 0xF0) | l2);
    block[p] = char(RotateLeft(x, layout.r));
    block[q] = char(RotateRight(y, layout.r));
    if (c == 0) break;
  }
  return block;
}

QByteArray Unscramble(const QByteArray& block) {
  QByteArray text;
  if (block.size() != kScramblerBlockSize) return text;
  const TLayout layout{uchar(block[kA]), uchar(block[kB])};
  for (int i = 0; i < kScramblerTextMax; ++i) {
    const uint8_t x = RotateRight(uchar(block[layout.Slot(2 * i)]), layout.r);
    const uint8_t y = RotateLeft(uchar(block[layout.Slot(2 * i + 1)]), layout.r);
    const uint8_t c =
        uint8_t(((((x & 0x0F) ^ (y >> 4)) << 4) & 0xF0) | (((y & 0x0F) ^ (x >> 4)) & 0x0F));
    if (c == 0) break;
    text.append(char(c));
  }
  return text;
}

}  // namespace scopera
