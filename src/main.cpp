#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "program_info.h"
#include "shell/main_window.h"
#include "shell/shutdown_signals.h"

int main(int argc, char* argv[]) {
  if (const std::optional<int> code = scopera::AnswerInfoRequest(argc, argv)) return *code;
  QApplication app(argc, argv);
  QApplication::setApplicationName("KVR Scopera 3.1");
  // The station speaks Polish whatever the desktop's language, and so do Qt's own dialogs
  // (files, printing) where their translations are installed.
  QTranslator qtTexts;
  if (qtTexts.load("qtbase_pl", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTexts);
  // Before the window and outliving it: a signal that comes while the window is destroyed
  // still finds a handler and is ignored.
  scopera::TShutdownSignals systemSignals;
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  scopera::TFMain window(arguments);
  systemSignals.OnSignal = [&window](int signal) {
    window.SystemShutdown(scopera::TShutdownSignals::Name(signal));
  };
  // The end of the shutdown ends the program, also when the window was hidden in the tray.
  QObject::connect(&window, &scopera::TFMain::Closed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  window.show();
  const int code = app.exec();
  systemSignals.OnSignal = nullptr;  // the window goes first
  return code;
}
