#pragma once

#include <QLocale>
#include <QString>

#include <ostream>

// Failures show the text, not the UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace scopera::testing {

// Number and date texts follow the default locale; a test that changes it puts it back.
class LocaleGuard {
 public:
  explicit LocaleGuard(const QLocale& locale) : previous_(QLocale()) {
    QLocale::setDefault(locale);
  }
  ~LocaleGuard() { QLocale::setDefault(previous_); }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;

 private:
  QLocale previous_;
};

inline QLocale Polish() { return QLocale(QLocale::Polish, QLocale::Poland); }

}  // namespace scopera::testing
