#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace scopera {

class TGatewaySession;

// Page "Aktualizacja": the date of the gateway's last update, and the upload of an update file
// (checked whole before its first block goes out), with its transfer log in Library/.
class TGatewayUpdatePage : public QWidget {
  Q_OBJECT

 public:
  TGatewayUpdatePage(TGatewaySession& session, QWidget* parent = nullptr);

  void Refresh();
  void BUpdateClick();
  // Uploads the file; false when it was refused or the gateway did not take it.
  bool Upload(const QString& path);

  QLabel* PStatus;
  QProgressBar* Gauge;
  QLabel* Animation;
  QPushButton* BUpdate;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void DrawAnimation();

  TGatewaySession& session_;
  QTimer animationTimer_;
  int frame_ = 0;
};

}  // namespace scopera
