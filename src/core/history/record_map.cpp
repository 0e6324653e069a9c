/*
 * Notes the byte place of every 64th record in two lists, one going down to older records and one
 * up to newer ones, and turns an ordinal into the byte range of its run. The far side of a run is
 * taken from the next entry of the list or from the last record added, so records must be added in
 * order and adjoin. One mutex keeps lists and counts in step.
 */
#include "history/record_map.h"

#include <algorithm>

namespace scopera {

void TRecordMap::AddDown(int64_t begin, int64_t end) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (downCount_ % kStep == 0) downEnds_.push_back(end);
  ++downCount_;
  downBegin_ = begin;
}

void TRecordMap::AddUp(int64_t begin, int64_t end) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (upCount_ % kStep == 0) upBegins_.push_back(begin);
  ++upCount_;
  upEnd_ = end;
}

bool TRecordMap::RunOf(int64_t ordinal, TRun* run) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ordinal <= 0) {
    const int64_t n = -ordinal;
    if (n >= downCount_) return false;
    // Ordinal -70 with 100 records down: n = 70, j = 1, newest = 64, oldest = min(128, 100) - 1 =
    // 99, so First = -99 and Count = 36.
    const size_t j = size_t(n / kStep);
    run->End = downEnds_[j];
    run->Begin = j + 1 < downEnds_.size() ? downEnds_[j + 1] : downBegin_;
    const int64_t newest = int64_t(j) * kStep;
    const int64_t oldest = std::min(newest + kStep, downCount_) - 1;
    run->First = -oldest;
    run->Count = oldest - newest + 1;
    return true;
  }
  const int64_t m = ordinal - 1;
  if (m >= upCount_) return false;
  const size_t j = size_t(m / kStep);
  run->Begin = upBegins_[j];
  run->End = j + 1 < upBegins_.size() ? upBegins_[j + 1] : upEnd_;
  run->First = int64_t(j) * kStep + 1;
  run->Count = std::min(int64_t(j + 1) * kStep, upCount_) - int64_t(j) * kStep;
  return true;
}

int64_t TRecordMap::Lowest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return 1 - downCount_;
}

int64_t TRecordMap::Highest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return upCount_;
}

size_t TRecordMap::MemoryBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return (downEnds_.capacity() + upBegins_.capacity()) * sizeof(int64_t);
}

}  // namespace scopera
