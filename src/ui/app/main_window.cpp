/*
 * Builds the main window around an MDI area, which fills it as central widget.
 */
#include "main_window.h"

#include <QMdiArea>

namespace scopera {

TFMain::TFMain(QWidget* parent) : QMainWindow(parent), mdi_(new QMdiArea(this)) {
  setObjectName("TFMain");
  setWindowTitle("KVR Scopera 3.1");
  setCentralWidget(mdi_);
  resize(1024, 700);
}

}  // namespace scopera
