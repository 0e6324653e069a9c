#pragma once

#include <QString>

#include "platform/date_time.h"

namespace scopera {

// "2017/01/03 14:10:16.007": how the event history and the user store write an instant.
QString TimeStampText(TDateTime value);
// False for a date or time that does not exist (month 13, say); text whose first four characters
// are no number reads as the zero date-time. A field that is no number ends the reading: it and
// all later fields count as 0.
bool ParseTimeStamp(const QString& text, TDateTime* value);

}  // namespace scopera
