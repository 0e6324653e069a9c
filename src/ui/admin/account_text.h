#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace scopera {

struct TUserRecord;

// The level list of the user dialogs, in the order of the rights word's levels.
QStringList LevelNames();
// The name of the word's level (bits 0-3); empty for a level outside the list.
QString LevelName(int32_t rights);

// RightsCheck still matches Rights: the account is not locked (nor edited outside the station).
bool RightsMatch(const TUserRecord& record);
// The rights word the account has when it is not locked. A locked account stores the complement
// of its word; unlocking complements it back, so that is the word shown and edited for it.
int32_t UnlockedRights(const TUserRecord& record);

// A time-stamp field of a record (creation, expiry); invalid when it cannot be read.
QDateTime RecordTime(const QString& b64);
// The same in the default date-time form; empty when it cannot be read.
QString RecordTimeText(const QString& b64);
QString RecordTimeField(const QDateTime& value);  // the B64 time stamp stored for it

// The limits of the expiry pickers: from the earlier of today and `current` to ten years on.
QDate EarliestExpiry(const QDateTime& current);
QDate LatestExpiry();

}  // namespace scopera
