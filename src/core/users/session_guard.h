#pragma once

namespace scopera {

// The logged-in user as the link sees it: the rights word (-1 for nobody) and a fresh
// confirmation of the password before an alarm reset.
class TSessionGuard {
 public:
  virtual ~TSessionGuard() = default;
  virtual int CurrentRights() const = 0;
  virtual bool ConfirmWithPassword() = 0;
};

}  // namespace scopera
