/*
 * Maps ordinals to rows, highest ordinal first, with two bit sets that count away from a pivot:
 * with pivot 10, ordinal 11 is bit 0 of up_ and 10 is bit 0 of down_.
 */
#include "history/ordinal_set.h"

#include <limits>

namespace scopera {

bool TOrdinalSet::Contains(int64_t ordinal) const {
  return ordinal > pivot_ ? up_.Test(ordinal - pivot_ - 1) : down_.Test(pivot_ - ordinal);
}

void TOrdinalSet::Set(int64_t ordinal, bool shown) {
  if (ordinal > pivot_)
    up_.Set(ordinal - pivot_ - 1, shown);
  else
    down_.Set(pivot_ - ordinal, shown);
}

int64_t TOrdinalSet::OrdinalAt(int64_t row) const {
  const int64_t above = up_.Count();
  if (row < 0) return std::numeric_limits<int64_t>::min();
  // Rows run against up_'s order: of three set bits, row 0 is the last.
  if (row < above) return pivot_ + 1 + up_.Select(above - 1 - row);
  const int64_t at = down_.Select(row - above);
  return at < 0 ? std::numeric_limits<int64_t>::min() : pivot_ - at;
}

int64_t TOrdinalSet::RowOf(int64_t ordinal) const {
  if (!Contains(ordinal)) return -1;
  if (ordinal > pivot_) return up_.Count() - up_.Rank(ordinal - pivot_);
  return up_.Count() + down_.Rank(pivot_ - ordinal);
}

}  // namespace scopera
