/*
 * Splits an expiry into an editable date and a remembered time, rejoined on reading.
 */
#include "expiry_picker.h"

namespace scopera {

TExpiryPicker::TExpiryPicker(QWidget* parent) : QDateEdit(parent) {
  setCalendarPopup(true);
}

void TExpiryPicker::SetExpiry(const QDateTime& value, const QDate& earliest, const QDate& latest) {
  // The limits go first, because setDate is held to the range in force.
  setDateRange(earliest, latest);
  setDate(value.date());  // brought into the range
  time_ = value.time();
}

QDateTime TExpiryPicker::Expiry() const {
  return QDateTime(date(), time_);
}

}  // namespace scopera
