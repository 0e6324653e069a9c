#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace scopera {

// The rows an operator selected, as ranges, kept on the same records while rows come and go
// above them (a view over a growing file gets new rows on top all the time).
class TRowSelection {
 public:
  using TRange = std::pair<int64_t, int64_t>;  // first and last row

  const std::vector<TRange>& Ranges() const { return ranges_; }
  bool IsEmpty() const { return ranges_.empty(); }
  int64_t Count() const;
  bool Contains(int64_t row) const;

  void Clear() { ranges_.clear(); }
  void Add(int64_t first, int64_t last);
  void Remove(int64_t first, int64_t last);
  void Toggle(int64_t row);

  // Rows inserted at `at`, removed from `at`, or `count` rows moved from `from` to `to`.
  void Inserted(int64_t at, int64_t count);
  void Removed(int64_t at, int64_t count);
  void Moved(int64_t from, int64_t count, int64_t to);

  // Where a single row (the current one, say) goes on the same changes; -1 when it went away.
  static int64_t RowInserted(int64_t row, int64_t at, int64_t count);
  static int64_t RowRemoved(int64_t row, int64_t at, int64_t count);
  static int64_t RowMoved(int64_t row, int64_t from, int64_t count, int64_t to);

 private:
  std::vector<TRange> ranges_;  // sorted, apart from each other
};

}  // namespace scopera
