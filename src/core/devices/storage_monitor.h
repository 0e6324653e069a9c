#pragma once

#include <QString>

namespace scopera {

// The "HDD Monitor" list: what the sample files are doing, for the service engineer.
class TStorageMonitor {
 public:
  virtual ~TStorageMonitor() = default;
  virtual void Clear() = 0;
  virtual void AddLine(const QString& line) = 0;
  virtual int LineCount() const = 0;
  virtual void RemoveFirst() = 0;
};

}  // namespace scopera
