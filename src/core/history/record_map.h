#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace scopera {

// Where the records of a file are, by ordinal (see TOrdinalSet): the place of every 64th record,
// so that any record is found by reading at most 64 records from a known place. The reading
// thread adds to it while the window's thread looks records up.
class TRecordMap {
 public:
  static constexpr int64_t kStep = 64;

  // A run of neighbouring records: bytes [Begin, End) hold the records First ... First+Count-1,
  // the lowest ordinal first.
  struct TRun {
    int64_t Begin = 0;
    int64_t End = 0;
    int64_t First = 0;
    int64_t Count = 0;
  };

  // The next older record (ordinal Lowest() - 1), read from the end of the file downwards.
  void AddDown(int64_t begin, int64_t end);
  // The next newer record (Highest() + 1), appended to the file.
  void AddUp(int64_t begin, int64_t end);
  // The run holding `ordinal`; false when it has not been read yet.
  bool RunOf(int64_t ordinal, TRun* run) const;
  int64_t Lowest() const;
  int64_t Highest() const;

  size_t MemoryBytes() const;

 private:
  mutable std::mutex mutex_;
  // Down: record n (ordinal -n) counted from the newest; the run j holds n = 64j ... 64j + 63 and
  // ends where record 64j ends.
  std::vector<int64_t> downEnds_;
  int64_t downCount_ = 0;
  int64_t downBegin_ = 0;  // where the oldest record read so far begins
  // Up: record m (ordinal m + 1); the run j starts where record 64j starts.
  std::vector<int64_t> upBegins_;
  int64_t upCount_ = 0;
  int64_t upEnd_ = 0;
};

}  // namespace scopera
