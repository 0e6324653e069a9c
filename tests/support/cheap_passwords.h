#pragma once

#include "users/password_verifier.h"

namespace scopera::testing {

// Accounts made while the object lives get verifiers of the lowest cost (one pass over 8 KiB),
// for fixtures that only need an account; the station's own cost comes back with its end and
// stays in the verifier's own tests.
class CheapPasswordVerifiers {
 public:
  CheapPasswordVerifiers() { SetPasswordCostForTests({1, 3}); }
  ~CheapPasswordVerifiers() { SetPasswordCostForTests(StationPasswordCost()); }
  CheapPasswordVerifiers(const CheapPasswordVerifiers&) = delete;
  CheapPasswordVerifiers& operator=(const CheapPasswordVerifiers&) = delete;
};

}  // namespace scopera::testing
