#pragma once

#include <cstdint>

#include "history/ranked_bits.h"

namespace scopera {

// Which records of a file a view shows, by ordinal: records are numbered in file order, the
// newest one when the view opened being the pivot. The part at and below the pivot grows
// downwards as the file is read from its end; the part above grows as records are appended.
// Rows are counted from the newest shown record down.
class TOrdinalSet {
 public:
  explicit TOrdinalSet(int64_t pivot = 0) : pivot_(pivot) {}

  int64_t Pivot() const { return pivot_; }
  int64_t Count() const { return up_.Count() + down_.Count(); }
  // The lowest and highest ordinals the set has been told about, shown or not.
  int64_t Lowest() const { return pivot_ - down_.Size() + 1; }
  int64_t Highest() const { return pivot_ + up_.Size(); }

  // The next lower ordinal (Lowest() - 1) / the next higher one (Highest() + 1).
  void PushDown(bool shown) { down_.PushBack(shown); }
  void PushDown(bool shown, int64_t times) { down_.PushBack(shown, times); }
  void PushUp(bool shown) { up_.PushBack(shown); }
  void PushUp(bool shown, int64_t times) { up_.PushBack(shown, times); }
  bool Contains(int64_t ordinal) const;
  void Set(int64_t ordinal, bool shown);

  // The ordinal shown in `row`, or INT64_MIN past the end.
  int64_t OrdinalAt(int64_t row) const;
  // The row of a shown ordinal, or -1.
  int64_t RowOf(int64_t ordinal) const;

  size_t MemoryBytes() const { return up_.MemoryBytes() + down_.MemoryBytes(); }

 private:
  int64_t pivot_;
  TRankedBits up_;    // bit j: ordinal pivot + 1 + j
  TRankedBits down_;  // bit i: ordinal pivot - i
};

}  // namespace scopera
