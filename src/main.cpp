#include <QApplication>

#include "app/main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("KVR Scopera 3.1");
  scopera::TFMain window;
  window.show();
  return app.exec();
}
