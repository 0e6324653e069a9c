#pragma once

#include <QString>
#include <QTemporaryDir>

namespace scopera::testing {

// A fresh program folder for one test: SCOPERA_HOME points at it while the object lives.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  QString Path(const QString& relative = QString()) const;
  QByteArray ReadFile(const QString& relative) const;
  void WriteFile(const QString& relative, const QByteArray& bytes) const;

 private:
  QTemporaryDir dir_;
  QByteArray previous_;
};

}  // namespace scopera::testing
