#include "history/ranked_bits.h"

#include <algorithm>

namespace scopera {

namespace {
int PopCount(uint64_t word) {
  return __builtin_popcountll(word);
}

// The place of the k-th set bit of a word that has more than k of them.
int SelectInWord(uint64_t word, int k) {
  for (int i = 0; i < k; ++i) word &= word - 1;
  return __builtin_ctzll(word);
}
}  // namespace

void TRankedBits::PushBack(bool bit) {
  const int64_t word = size_ >> 6;
  if (size_t(word) == words_.size()) {
    if (word % kWordsPerBlock == 0) blockRank_.push_back(count_);
    words_.push_back(0);
  }
  if (bit) {
    words_[size_t(word)] |= uint64_t(1) << (size_ & 63);
    ++count_;
  }
  ++size_;
}

void TRankedBits::PushBack(bool bit, int64_t times) {
  // Whole words of zeros at a time: a gap of a million records must not take a million calls.
  while (times > 0 && (size_ & 63) != 0) {
    PushBack(bit);
    --times;
  }
  while (times >= 64) {
    const int64_t word = size_ >> 6;
    if (word % kWordsPerBlock == 0) blockRank_.push_back(count_);
    words_.push_back(bit ? ~uint64_t(0) : 0);
    size_ += 64;
    if (bit) count_ += 64;
    times -= 64;
  }
  while (times-- > 0) PushBack(bit);
}

bool TRankedBits::Test(int64_t i) const {
  if (i < 0 || i >= size_) return false;
  return (words_[size_t(i >> 6)] >> (i & 63)) & 1;
}

void TRankedBits::Set(int64_t i, bool bit) {
  if (i < 0 || i >= size_ || Test(i) == bit) return;
  words_[size_t(i >> 6)] ^= uint64_t(1) << (i & 63);
  const int64_t delta = bit ? 1 : -1;
  count_ += delta;
  for (size_t block = size_t(i >> 6) / kWordsPerBlock + 1; block < blockRank_.size(); ++block)
    blockRank_[block] += delta;
}

int64_t TRankedBits::Rank(int64_t i) const {
  i = std::clamp<int64_t>(i, 0, size_);
  const size_t word = size_t(i >> 6);
  const size_t block = word / kWordsPerBlock;
  if (block >= blockRank_.size()) return count_;
  int64_t rank = blockRank_[block];
  for (size_t w = block * kWordsPerBlock; w < word; ++w) rank += PopCount(words_[w]);
  if ((i & 63) != 0) rank += PopCount(words_[word] & ((uint64_t(1) << (i & 63)) - 1));
  return rank;
}

int64_t TRankedBits::Select(int64_t k) const {
  if (k < 0 || k >= count_) return -1;
  // The last block with fewer than k + 1 set bits before it holds the bit.
  const auto after = std::upper_bound(blockRank_.begin(), blockRank_.end(), k);
  const size_t block = size_t(after - blockRank_.begin()) - 1;
  int64_t left = k - blockRank_[block];
  for (size_t w = block * kWordsPerBlock; w < words_.size(); ++w) {
    const int bits = PopCount(words_[w]);
    if (left < bits) return int64_t(w) * 64 + SelectInWord(words_[w], int(left));
    left -= bits;
  }
  return -1;
}

void TRankedBits::Clear() {
  words_.clear();
  blockRank_.clear();
  size_ = count_ = 0;
}

size_t TRankedBits::MemoryBytes() const {
  return words_.capacity() * sizeof(uint64_t) + blockRank_.capacity() * sizeof(int64_t);
}

}  // namespace scopera
