#include <QApplication>

#include "app/main_window.h"
#include "program_info.h"

int main(int argc, char* argv[]) {
  if (const std::optional<int> code = scopera::AnswerInfoRequest(argc, argv)) return *code;
  QApplication app(argc, argv);
  QApplication::setApplicationName("KVR Scopera 3.1");
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  scopera::TFMain window(arguments);
  window.show();
  return app.exec();
}
