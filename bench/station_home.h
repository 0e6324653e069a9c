#pragma once

#include <QDir>
#include <QTemporaryDir>

namespace scopera::bench {

// The folders of a station a benchmark runs, in a temporary folder of its own: program folder
// (with its Library/), registry store, system folder and key file; no desktop keyring and no
// pacing of the splash.
class TStationHome {
 public:
  TStationHome() {
    qputenv("SCOPERA_HOME", dir_.path().toLocal8Bit());
    qputenv("SCOPERA_REGISTRY", Path("registry.ini").toLocal8Bit());
    qputenv("SCOPERA_SYSTEM_DIR", Path("system").toLocal8Bit());
    qputenv("SCOPERA_KEY_FILE", Path("credential.key").toLocal8Bit());
    qputenv("SCOPERA_KEYRING", "off");
    qputenv("SCOPERA_FAST_START", "1");
    QDir(dir_.path()).mkpath("Library");
  }
  QString Path(const QString& relative) const { return dir_.path() + "/" + relative; }

 private:
  QTemporaryDir dir_;
};

}  // namespace scopera::bench
