#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scopera {

// A bit per record that grows at its end, with a directory of counts so that "how many set bits
// come before bit i" and "where is the k-th set bit" cost a binary search and a few words, not
// a walk. A view over a file of millions of records keeps which of them it shows this way.
class TRankedBits {
 public:
  int64_t Size() const { return size_; }
  int64_t Count() const { return count_; }

  void PushBack(bool bit);
  void PushBack(bool bit, int64_t times);
  bool Test(int64_t i) const;
  // Changing a bit in the middle renumbers the counts after it: meant for the odd change.
  void Set(int64_t i, bool bit);
  // Set bits in [0, i).
  int64_t Rank(int64_t i) const;
  // The place of the k-th set bit (from 0), or -1 when there are not that many.
  int64_t Select(int64_t k) const;
  void Clear();

  size_t MemoryBytes() const;

 private:
  static constexpr int kWordsPerBlock = 8;  // 512 bits per directory entry

  std::vector<uint64_t> words_;
  std::vector<int64_t> blockRank_;  // set bits before each block
  int64_t size_ = 0;
  int64_t count_ = 0;
};

}  // namespace scopera
