#pragma once

#include <QByteArray>

namespace scopera {

// kwT37: a text of at most 64 characters spread over a 130-byte block, two slots per character
// among random filler; the two bytes that choose the slots travel at the end of the block, so no
// key is needed and the same text gives a different block every time.
constexpr int kScramblerTextMax = 64;
constexpr int kScramblerBlockSize = 130;

// Empty when the text is longer than 64 bytes; the block may hold any byte value, 0 included.
QByteArray Scramble(const QByteArray& text);
// Empty unless the block is exactly 130 bytes; the text ends at the first 0 or after 64 bytes.
QByteArray Unscramble(const QByteArray& block);

}  // namespace scopera
