/*
 * Keeps a set of row numbers as sorted, inclusive ranges with a gap between neighbours, and
 * carries it along as rows are inserted, removed or moved. Contains relies on that order for its
 * binary search, and the changing methods rebuild the list so that it holds. Moved is put together
 * from Removed, Inserted and Add. The static functions apply the same changes to a single row
 * number.
 */
#include "row_selection.h"

#include <algorithm>

namespace scopera {

int64_t TRowSelection::Count() const {
  int64_t count = 0;
  for (const TRange& range : ranges_) count += range.second - range.first + 1;
  return count;
}

bool TRowSelection::Contains(int64_t row) const {
  // Finds the first range starting after the row; only the one before it can hold the row. With
  // 2..4 and 8..9, row 5 leads to 2..4, which ends too early.
  auto after = std::upper_bound(ranges_.begin(), ranges_.end(), row,
                                [](int64_t r, const TRange& range) { return r < range.first; });
  return after != ranges_.begin() && std::prev(after)->second >= row;
}

void TRowSelection::Add(int64_t first, int64_t last) {
  if (first > last) std::swap(first, last);
  std::vector<TRange> merged;
  merged.reserve(ranges_.size() + 1);
  for (const TRange& range : ranges_) {
    // The ones make touching ranges merge as well: 2..4 and 5..6 become 2..6.
    if (range.second + 1 < first || range.first > last + 1) {
      merged.push_back(range);
    } else {
      first = std::min(first, range.first);
      last = std::max(last, range.second);
    }
  }
  merged.push_back({first, last});
  // The merged range was put last, wherever it belongs.
  std::sort(merged.begin(), merged.end());
  ranges_ = std::move(merged);
}

void TRowSelection::Remove(int64_t first, int64_t last) {
  std::vector<TRange> kept;
  for (const TRange& range : ranges_) {
    if (range.second < first || range.first > last) {
      kept.push_back(range);
      continue;
    }
    // A range may leave a piece on both sides: 2..9 without 4..6 gives 2..3 and 7..9.
    if (range.first < first) kept.push_back({range.first, first - 1});
    if (range.second > last) kept.push_back({last + 1, range.second});
  }
  ranges_ = std::move(kept);
}

void TRowSelection::Toggle(int64_t row) {
  if (Contains(row))
    Remove(row, row);
  else
    Add(row, row);
}

void TRowSelection::Inserted(int64_t at, int64_t count) {
  std::vector<TRange> shifted;
  for (const TRange& range : ranges_) {
    if (range.second < at) {
      shifted.push_back(range);
    } else if (range.first >= at) {
      shifted.push_back({range.first + count, range.second + count});
    } else {  // the new rows come inside the range and are not selected
      // Two rows inserted at 5 turn 3..7 into 3..4 and 7..9.
      shifted.push_back({range.first, at - 1});
      shifted.push_back({at + count, range.second + count});
    }
  }
  ranges_ = std::move(shifted);
}

void TRowSelection::Removed(int64_t at, int64_t count) {
  Remove(at, at + count - 1);
  for (TRange& range : ranges_) {
    // Remove has left no range starting inside the block, so a later start lies past it.
    if (range.first > at) {
      range.first -= count;
      range.second -= count;
    }
  }
  // Two ranges that met across the removed rows become one.
  std::vector<TRange> merged;
  for (const TRange& range : ranges_) {
    if (!merged.empty() && merged.back().second + 1 >= range.first)
      merged.back().second = std::max(merged.back().second, range.second);
    else
      merged.push_back(range);
  }
  ranges_ = std::move(merged);
}

void TRowSelection::Moved(int64_t from, int64_t count, int64_t to) {
  TRowSelection block;
  for (const TRange& range : ranges_) {
    const int64_t first = std::max(range.first, from);
    const int64_t last = std::min(range.second, from + count - 1);
    // Kept relative to the block's start, because Removed is about to drop these rows.
    if (first <= last) block.Add(first - from, last - from);
  }
  Removed(from, count);
  // Here to counts rows with the block already taken out. Moving 2..4 to 5 turns a selection of
  // 3..6 into 2..3 and 6..7.
  Inserted(to, count);
  for (const TRange& range : block.ranges_) Add(range.first + to, range.second + to);
}

int64_t TRowSelection::RowInserted(int64_t row, int64_t at, int64_t count) {
  return row >= at ? row + count : row;
}

int64_t TRowSelection::RowRemoved(int64_t row, int64_t at, int64_t count) {
  if (row < at) return row;
  return row < at + count ? -1 : row - count;
}

int64_t TRowSelection::RowMoved(int64_t row, int64_t from, int64_t count, int64_t to) {
  // Rows of the block are handled first, so RowRemoved below cannot report them as gone.
  if (row >= from && row < from + count) return row - from + to;
  const int64_t removed = RowRemoved(row, from, count);
  return RowInserted(removed, to, count);
}

}  // namespace scopera
