#pragma once

#include <QString>

#include "integrity/current_user.h"

namespace scopera {

// The logged-in user as the rest of the station sees it: the rights word (-1 for nobody), who it
// is, and a fresh confirmation of the password before an alarm reset.
class TSessionGuard : public TCurrentUser {
 public:
  virtual int CurrentRights() const = 0;
  virtual bool ConfirmWithPassword() = 0;
  // The account of that record index was changed in the user store: the logged-in user's
  // rights and name follow it at once.
  virtual void AccountChanged(int /*index*/) {}
};

}  // namespace scopera
