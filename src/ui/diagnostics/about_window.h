#pragma once

#include <QDialog>

class QLabel;

namespace scopera {

// "Informacje o programie": who makes the station and what it needs around it. Shown modally;
// closing only hides it.
class TFAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TFAbout(QWidget* parent = nullptr);

  QLabel* Image1;
};

}  // namespace scopera
