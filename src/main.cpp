#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <cstdio>
#include <cstring>

#include "platform/program_folder.h"
#include "platform/shutdown_signals.h"
#include "program_info.h"
#include "shell/main_window.h"
#include "station/station_beacon.h"
#include "station/station_lock.h"

namespace {

using scopera::TStationBeacon;
using scopera::TStationLock;

// How long a second start waits for the running station to answer: it may be busy in its
// start-up.
constexpr int kCallLimitMs = 5000;

void SayError(const QString& text) {
  std::fputs((text + "\n").toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
}

// A display to open the window on: X11, Wayland, or a platform named for Qt.
bool HasDesktop(int argc, char* argv[]) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (!qEnvironmentVariableIsEmpty(name)) return true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0) return true;
  return false;
}

// Without a display the window cannot open. A station already on the folder is named; otherwise
// the way to a station without a window is.
int StartWithoutDesktop(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  TStationLock lock(scopera::ProgramFolder());
  if (lock.TryLock() == TStationLock::Held) {
    SayError(lock.BusyText());
    return 1;
  }
  SayError(
      "scopera: no display to open the window on (DISPLAY, WAYLAND_DISPLAY); "
      "the station without a window is scopera-service");
  return 1;
}

// The folder is held. A desktop station there brings its window forward and this start ends;
// the service, or a station that does not answer, is named to the operator.
int AnswerSecondStart(const TStationLock& lock) {
  if (!lock.HeldByService() && TStationBeacon::Call(lock.Folder(), kCallLimitMs)) return 0;
  QString text = lock.BusyText();
  if (lock.HeldByService())
    text += QString::fromUtf8(
        " jako usługa bez okna (scopera-service). Aby otworzyć stację z oknem, zatrzymaj "
        "usługę (systemctl --user stop scopera albo systemctl stop scopera).");
  SayError(text);
  // On a platform nobody looks at, a message box would only keep this start from ending.
  const QString platform = QGuiApplication::platformName();
  if (platform != "offscreen" && platform != "minimal")
    QMessageBox::warning(nullptr, QApplication::applicationName(), text);
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const std::optional<int> code = scopera::AnswerInfoRequest(argc, argv)) return *code;
  if (!HasDesktop(argc, argv)) return StartWithoutDesktop(argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName("KVR Scopera 3.1");
  // The station speaks Polish whatever the desktop's language, and so do Qt's own dialogs
  // (files, printing) where their translations are installed.
  QTranslator qtTexts;
  if (qtTexts.load("qtbase_pl", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);

  // The folder is taken before anything is written to it, and held to the end.
  const QString folder = scopera::ProgramFolder();
  TStationLock lock(folder);
  switch (lock.TryLock()) {
    case TStationLock::Taken:
      break;
    case TStationLock::Held:
      return AnswerSecondStart(lock);
    case TStationLock::Failed:
      SayError("scopera: " + lock.Error() + "; nothing keeps a second station off this folder");
      break;
  }
  // Listening before the window exists: a second start waits for the event loop's answer.
  TStationBeacon beacon(folder);
  if (lock.Locked() && !beacon.Listen())
    SayError("scopera: a second start cannot reach this station: " + beacon.Error());

  // Before the window and outliving it: a signal that comes while the window is destroyed
  // still finds a handler and is ignored.
  scopera::TShutdownSignals systemSignals;
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  scopera::TFMain window(arguments);
  systemSignals.OnSignal = [&window](int signal) {
    window.SystemShutdown(scopera::TShutdownSignals::Name(signal));
  };
  beacon.OnRaise = [&window] { window.SecondStart(); };
  // The end of the shutdown ends the program, also when the window was hidden in the tray.
  QObject::connect(&window, &scopera::TFMain::Closed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  if (window.Switches().Tray)
    window.StartInTray();
  else
    window.show();
  const int code = app.exec();
  systemSignals.OnSignal = nullptr;  // the window goes first
  beacon.OnRaise = nullptr;
  return code;
}
