#include <QApplication>

#include "app/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("KVR Scopera 3.1");
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  scopera::TFMain window(arguments);
  window.show();
  return app.exec();
}
