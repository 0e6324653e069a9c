#pragma once

#include <QDateEdit>
#include <QTime>

namespace scopera {

// The expiry date picker of the user dialogs. It shows and edits the date; the time of day of
// the value it was given is kept, so an expiry set to "a year from now" keeps its hour.
class TExpiryPicker : public QDateEdit {
  Q_OBJECT

 public:
  explicit TExpiryPicker(QWidget* parent = nullptr);

  void SetExpiry(const QDateTime& value, const QDate& earliest, const QDate& latest);
  QDateTime Expiry() const;

 private:
  QTime time_;
};

}  // namespace scopera
