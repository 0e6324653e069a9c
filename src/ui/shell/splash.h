#pragma once

#include <QWidget>

class QLabel;

namespace scopera {

// The window shown while the station starts: white, 501 x 300, a picture and the progress text
// at the bottom left.
class TFHelo : public QWidget {
  Q_OBJECT

 public:
  explicit TFHelo(bool stayOnTop, QWidget* parent = nullptr);
  void SetProgress(const QString& text);
  QString Progress() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* progress_;
};

}  // namespace scopera
