#pragma once

#include <QByteArray>

namespace scopera::testing {

// One environment variable set (or removed) for a test, given back as it was when the guard goes.
class EnvGuard {
 public:
  EnvGuard(const char* name, const QByteArray& value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name, value);
  }
  explicit EnvGuard(const char* name)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qunsetenv(name);
  }
  ~EnvGuard() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

}  // namespace scopera::testing
