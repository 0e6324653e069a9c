#pragma once

#include <QString>

namespace scopera {

// Who is at the station, as the guarded files record it: the alarm history keeps the index, the
// alarm log and the journal of operator actions the name. The session answers; the files need
// nothing else of it.
class TCurrentUser {
 public:
  virtual ~TCurrentUser() = default;
  virtual int CurrentUserIndex() const = 0;  // record index in the user store, -1 for nobody
  virtual QString CurrentUserName() const = 0;  // empty for nobody
};

}  // namespace scopera
