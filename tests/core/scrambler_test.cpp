// kwT37: texts spread over a 130-byte block and read back.

#include "link/scrambler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace scopera {
namespace {

// The block layout worked out here from a and b on its own, so that a slot rule shared by a
// wrong Scramble and a wrong Unscramble still shows up.
struct Layout {
  int base, step, r;
  explicit Layout(const QByteArray& block) {
    const int a = uchar(block[128]);
    const int b = uchar(block[129]);
    base = (a + b + (((a >> 4) ^ b) & 0x0F)) % 256;
    step = (((((b >> 4) ^ a) & 0x0F) - (a + b)) % 256 + 256) % 256 | 1;
    r = step % 8;
  }
  int Slot(int k) const { return (k * step + base) % 128; }
  // The character held by the pair of slots of character i.
  int Char(const QByteArray& block, int i) const {
    const int p = uchar(block[Slot(2 * i)]);
    const int q = uchar(block[Slot(2 * i + 1)]);
    const int x = ((p >> r) | (p << (8 - r))) & 0xFF;  // undo the left rotation
    const int y = ((q << r) | (q >> (8 - r))) & 0xFF;  // undo the right rotation
    return (((x & 0x0F) ^ (y >> 4)) << 4) | ((y & 0x0F) ^ (x >> 4));
  }
};

QByteArray Text(int length) {
  QByteArray text;
  for (int i = 0; i < length; ++i) text.append(char('A' + i % 26));
  return text;
}

TEST(Scrambler, TextsUpTo64CharactersComeBack) {
  struct Case {
    const char* name;
    QByteArray text;
  } cases[] = {
      {"empty", ""},
      {"one character", "x"},
      {"63 characters", Text(63)},
      {"64 characters, no terminator", Text(64)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray block = Scramble(c.text);
    ASSERT_EQ(block.size(), 130);
    EXPECT_EQ(Unscramble(block), c.text);
  }
}

TEST(Scrambler, TextLongerThan64GivesNoBlock) {
  EXPECT_TRUE(Scramble(Text(65)).isEmpty());
}

TEST(Scrambler, OnlyA130ByteBlockIsRead) {
  const QByteArray block = Scramble("abc");
  ASSERT_EQ(Unscramble(block), "abc");
  EXPECT_TRUE(Unscramble(block.left(129)).isEmpty());
  EXPECT_TRUE(Unscramble(block + block.left(1)).isEmpty());
  EXPECT_TRUE(Unscramble(QByteArray()).isEmpty());
}

TEST(Scrambler, TextIsCutAtAZeroByte) {
  EXPECT_EQ(Unscramble(Scramble(QByteArray("abc\0def", 7))), "abc");
  EXPECT_EQ(Unscramble(Scramble(QByteArray("\0abc", 4))), "");
}

TEST(Scrambler, SameTextGivesADifferentBlockEachTime) {
  const QByteArray text = "Nexoda";
  const QByteArray first = Scramble(text);
  const QByteArray second = Scramble(text);
  EXPECT_NE(first, second);
  EXPECT_EQ(Unscramble(first), text);
  EXPECT_EQ(Unscramble(second), text);
}

TEST(Scrambler, EveryByteValueSurvives) {
  // 255 values in four blocks of at most 64.
  for (int from = 1; from <= 255; from += 64) {
    QByteArray text;
    for (int v = from; v < from + 64 && v <= 255; ++v) text.append(char(v));
    SCOPED_TRACE(from);
    EXPECT_EQ(Unscramble(Scramble(text)), text);
  }
}

TEST(Scrambler, EmptyTextPutsTheTerminatorInTheFirstPairAmongFiller) {
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    const QByteArray block = Scramble("");
    ASSERT_EQ(block.size(), 130);
    const Layout layout(block);
    EXPECT_EQ(layout.Char(block, 0), 0);
    // Every other byte is untouched filler or a/b, all drawn from 0-254.
    for (int i = 0; i < 130; ++i) {
      if (i == layout.Slot(0) || i == layout.Slot(1)) continue;
      ASSERT_NE(uchar(block[i]), 255) << "byte " << i;
    }
  }
}

TEST(Scrambler, CharactersSitInTheirOwnPairOfSlots) {
  const QByteArray text = "Operator 7: ~\x01\xFF";
  for (int round = 0; round < 20; ++round) {  // a and b differ every time
    SCOPED_TRACE(round);
    const QByteArray block = Scramble(text);
    ASSERT_EQ(block.size(), 130);
    const Layout layout(block);
    for (int i = 0; i < text.size(); ++i) EXPECT_EQ(layout.Char(block, i), uchar(text[i])) << i;
    EXPECT_EQ(layout.Char(block, text.size()), 0);
  }
}

TEST(Scrambler, HandBuiltBlocksReadAsTheirText) {
  // a = 0x12, b = 0x34: base = 0x46 + (0x35 & 0x0F) = 75; step = ((0x11 & 0x0F) - 0x46) | 1
  // = -69 = 187, r = 187 & 7 = 3; slot(k) = (59k + 75) mod 128: 75, 6, 65, 124, 55, 114, 45, 104.
  struct Case {
    const char* name;
    std::vector<std::pair<int, uint8_t>> written;  // every other slot 0
    QByteArray text;
  } cases[] = {
      // Filler 0: x = low nibble << 4, y = high nibble << 4. 'H' 0x48: x 0x80 rol 3 = 0x04,
      // y 0x40 ror 3 = 0x08; 'i' 0x69: 0x90 rol 3 = 0x84, 0x60 ror 3 = 0x0C; '!' 0x21:
      // 0x10 rol 3 = 0x80, 0x20 ror 3 = 0x04; slots 45 and 104 stay 0, the terminator.
      {"filler 0",
       {{75, 0x04}, {6, 0x08}, {65, 0x84}, {124, 0x0C}, {55, 0x80}, {114, 0x04}},
       "Hi!"},
      // 'A' 0x41 over filler nibbles l1 = 5, l2 = 0xC: x = (0x4D << 4 & 0xF0) | 5 = 0xD5,
      // rol 3 = 0xAE; y = ((0x50 ^ 0x41) & 0xF0) | 0xC = 0x1C, ror 3 = 0x83.
      {"filler nibbles mixed in", {{75, 0xAE}, {6, 0x83}}, "A"},
      // A pair whose x and y carry the same filler nibbles crosswise is the terminator:
      // x = 0x93 (l2 9, l1 3) rol 3 = 0x9C, y = 0x39 ror 3 = 0x27.
      {"terminator over filler", {{75, 0x9C}, {6, 0x27}, {65, 0x84}, {124, 0x0C}}, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray block(130, '\0');
    for (auto [slot, value] : c.written) block[slot] = char(value);
    block[128] = char(0x12);
    block[129] = char(0x34);
    EXPECT_EQ(Unscramble(block), c.text);
  }
}

TEST(Scrambler, FullBlockReadsAs64CharactersWithoutTerminator) {
  // a = b = 0: base 0, step 1, r 1, slot(k) = k. 'z' 0x7A over filler 0: x 0xA0 rol 1 = 0x41,
  // y 0x70 ror 1 = 0x38.
  QByteArray block(130, '\0');
  for (int k = 0; k < 128; k += 2) {
    block[k] = char(0x41);
    block[k + 1] = char(0x38);
  }
  EXPECT_EQ(Unscramble(block), QByteArray(64, 'z'));
}

}  // namespace
}  // namespace scopera
