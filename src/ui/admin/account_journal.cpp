/*
 * Composes the journal's detail texts from account records and rights words. For a change it
 * compares the records before and after, collects one phrase per difference and joins them behind
 * the quoted old name.
 */
#include "admin/account_journal.h"

#include <QStringList>

#include "admin/account_text.h"
#include "devices/device_journal.h"
#include "users/user_store.h"

namespace scopera {

namespace {
QString Quoted(const QString& text) { return '"' + text + '"'; }

QString RightsText(int32_t rights) {
  const QString level = LevelName(rights);
  return IsAdministrator(rights) ? level + ", administrator" : level;
}

// An administrator's account does not expire; the panel shows no date for it.
QString ExpiryText(int32_t rights, const QString& expires) {
  return IsAdministrator(rights) ? QString::fromUtf8("bez terminu") : expires;
}
}  // namespace

QString AccountJournalText(const TUserRecord& record) {
  return Quoted(record.Name());
}

QString NewAccountJournalText(const QString& name, int32_t rights, const QString& expires) {
  return Quoted(name) + ": uprawnienia " + RightsText(rights) + QString::fromUtf8(", ważne do ") +
         ExpiryText(rights, expires);
}

QString AccountChangeJournalText(const TUserRecord& before, const TUserRecord& after,
                                 int32_t rights) {
  QStringList changes;
  // A locked record holds the complement of its rights word. Without undoing that first, merely
  // unlocking an account would be listed as a change of rights.
  const int32_t oldRights = UnlockedRights(before);
  if (after.LoginText() != before.LoginText()) changes << "login zmieniony";
  if (after.Password != before.Password) changes << QString::fromUtf8("hasło zmienione");
  if (rights != oldRights)
    changes << "uprawnienia " + ChangeText(RightsText(oldRights), RightsText(rights));
  // Expiry is compared as the text shown, each side with its own rights. A new date on an account
  // that stays administrator is therefore not listed, while making a dated account administrator
  // lists its date giving way to "bez terminu".
  const QString oldExpiry = ExpiryText(oldRights, RecordTimeText(before.Expires));
  const QString newExpiry = ExpiryText(rights, RecordTimeText(after.Expires));
  if (newExpiry != oldExpiry)
    changes << QString::fromUtf8("ważne do ") + ChangeText(oldExpiry, newExpiry);
  if (RightsMatch(before) != RightsMatch(after))
    changes << (RightsMatch(after) ? "odblokowane" : "zablokowane");
  if (changes.isEmpty()) changes << "bez zmian";
  return Quoted(before.Name()) + ": " + changes.join(", ");
}

}  // namespace scopera
