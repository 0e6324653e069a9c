// scopera-service: the station without any window, for a machine with no display and for
// systemd. It runs on the program folder the desktop station would use, and never beside it.

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "platform/program_folder.h"
#include "service_log.h"
#include "station/station_lock.h"
#include "station_service.h"

namespace {

constexpr char kHelp[] =
    "Usage: scopera-service [--help | --version]\n"
    "The KVR Scopera station without a window: it polls the controllers, records their samples,\n"
    "the alarm log and history, and publishes to MQTT as the desktop station does, on the same\n"
    "program folder and settings, logging to standard error with journald's severity prefixes.\n"
    "One station per program folder: while the desktop station runs there, the service does not\n"
    "start (and the other way round).\n"
    "\n"
    "Signals: SIGTERM and SIGINT stop it cleanly; SIGHUP reopens its logs and reloads nothing.\n"
    "Under systemd (Type=notify) it reports readiness and pings the watchdog while its poll\n"
    "cycle turns.\n"
    "\n"
    "Environment: SCOPERA_HOME, SCOPERA_REGISTRY, SCOPERA_SYSTEM_DIR, SCOPERA_KEY_FILE and\n"
    "SCOPERA_KEYRING as for scopera (see scopera --help).\n";

}  // namespace

int main(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("scopera-service " SCOPERA_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // A unit's typo must not start a station that does something else than asked.
    std::fprintf(stderr, "<3>scopera-service: unknown argument '%s' (see --help)\n", argv[i]);
    return 2;
  }

  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("scopera-service");
  using scopera::TServiceLog;
  // Before anything is written to the folder.
  scopera::TStationLock lock(scopera::ProgramFolder());
  switch (lock.TryLock()) {
    case scopera::TStationLock::Taken:
      break;
    case scopera::TStationLock::Held:
      TServiceLog::Say(scopera::svError, lock.BusyText());
      return 1;
    case scopera::TStationLock::Failed:
      TServiceLog::Say(scopera::svWarning,
                       lock.Error() + "; nothing keeps a second station off this folder");
      break;
  }
  scopera::TStationService service;
  service.Start();
  return QCoreApplication::exec();
}
