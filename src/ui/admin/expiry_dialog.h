#pragma once

#include <QDateTime>
#include <QDialog>

class QPushButton;

namespace scopera {

class TExpiryPicker;

// "Ustaw datę wygaśnięcia konta ": the day an account stops logging in.
class TChangeExpTimeDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TChangeExpTimeDlg(QWidget* parent = nullptr);

  // The stored expiry (now when it cannot be read); the picker runs from the earlier of that and
  // today to ten years on.
  void SetExpires(const QDateTime& expires);
  QDateTime Expires() const;

  TExpiryPicker* DTPExpires;
  QPushButton* BOk;
  QPushButton* BCancel;
};

}  // namespace scopera
