#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QAudioOutput;
class QLabel;
class QMediaPlayer;

namespace scopera {

class TToneGenerator;
class TTrayIcon;

// The alarm notification: the blinking "Alarm!" label, the tray's alarm state, bursts on the PC
// speaker and the alarm sound played in a loop, each channel switched by its option.
class TAlarmNotifier : public QObject {
  Q_OBJECT

 public:
  TAlarmNotifier(QLabel& label, TTrayIcon& tray, TToneGenerator& tone, QObject* parent = nullptr);
  ~TAlarmNotifier() override;

  void NotifyAlarm(bool active);
  // The station is closing: everything stops, nothing is brought back or redrawn.
  void Shutdown();
  bool Active() const { return active_; }
  void SetTone(TToneGenerator& tone) { tone_ = &tone; }
  // States 1-5 as they are, anything else 0; an empty text removes the tooltip.
  void SetTrayState(int state, const QString& toolTip);

  // The options of "Opcje alarmowania".
  bool FormRecall = true;
  bool Wave = true;
  bool PCSpeaker = true;

  // The alarm sound. False when the file cannot be played; the sound option is then off.
  bool SetSoundFile(const QString& path);
  QString SoundFile() const { return soundFile_; }
  bool SoundPlaying() const;

  // What the window around it provides.
  std::function<bool()> Closing;
  std::function<bool()> LinkActive;
  std::function<void()> RecallWindow;
  std::function<void()> SoundFailed;  // the player gave up on the file

  void BlinkTick();
  void SpeakerTick();
  int Bursts() const { return bursts_; }
  QColor LabelColour() const;

  static constexpr int kBeepHertz = 2500;
  static constexpr int kBeepMs = 50;
  static constexpr int kBeepsPerBurst = 6;

 private:
  QLabel& label_;
  TTrayIcon& tray_;
  TToneGenerator* tone_;
  QTimer blink_;
  QTimer speaker_;
  int blinkPhase_ = 0;
  int bursts_ = 0;
  bool active_ = false;
  QString soundFile_;
  std::unique_ptr<QAudioOutput> audio_;
  std::unique_ptr<QMediaPlayer> player_;
};

}  // namespace scopera
