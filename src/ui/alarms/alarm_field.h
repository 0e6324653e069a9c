#pragma once

#include <QColor>
#include <QLabel>
#include <QStringList>

namespace scopera {

// "Alarm!" with the name of the device in alarm, in a field of its own colours: it hides
// nothing of the windows and reads on any background. It blinks between white on red and
// maroon on yellow; with more devices in alarm it names the first and counts the others, the
// tooltip names them all.
class TAlarmField : public QLabel {
  Q_OBJECT

 public:
  explicit TAlarmField(QWidget* parent = nullptr);

  // Phase 0 white on red, 1 maroon on yellow.
  void SetPhase(int phase);
  int Phase() const { return phase_; }
  // The devices in alarm, as "Hala 5 (adres 5)"; none shows "Alarm!" alone.
  void SetDevices(const QStringList& devices);
  QColor TextColour() const;
  QColor BackgroundColour() const;

 private:
  void ShowText();

  int phase_ = 0;
  QStringList devices_;
};

}  // namespace scopera
