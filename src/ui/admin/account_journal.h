#pragma once

#include <QString>
#include <cstdint>

namespace scopera {

struct TUserRecord;

// The journal's details of what the administrator panel did to an account: the account by its
// name, and what changed - rights, expiry, lock - in the panel's own words. A login or a
// password is never written: the line says only that it changed.

// "Jan Kowalski": the account alone (locking, unlocking).
QString AccountJournalText(const TUserRecord& record);
// A new account with its rights and expiry.
QString NewAccountJournalText(const QString& name, int32_t rights, const QString& expires);
// The record before and as stored after, with the rights word given to it; "bez zmian" when
// nothing the panel shows differs.
QString AccountChangeJournalText(const TUserRecord& before, const TUserRecord& after,
                                 int32_t rights);

}  // namespace scopera
