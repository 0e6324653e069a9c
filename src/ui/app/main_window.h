#pragma once

#include <QMainWindow>

class QMdiArea;

namespace scopera {

// The station's main window: one multiple-document area holding every child window.
class TFMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TFMain(QWidget* parent = nullptr);

 private:
  QMdiArea* mdi_;
};

}  // namespace scopera
