#pragma once

#include <QString>

namespace scopera {

// The logged-in user as the rest of the station sees it: the rights word (-1 for nobody), who it
// is, and a fresh confirmation of the password before an alarm reset.
class TSessionGuard {
 public:
  virtual ~TSessionGuard() = default;
  virtual int CurrentRights() const = 0;
  virtual int CurrentUserIndex() const = 0;  // record index in the user store, -1 for nobody
  virtual QString CurrentUserName() const = 0;
  virtual bool ConfirmWithPassword() = 0;
};

}  // namespace scopera
