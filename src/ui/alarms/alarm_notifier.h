#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAudioOutput;
class QMediaPlayer;

namespace scopera {

class TAlarmField;
class TToneGenerator;
class TTrayIcon;

// One device's share in the alarm, as a silence remembers it.
struct TAlarmPart {
  int Address = 0;
  uint32_t Bits = 0;      // the alarm word
  bool NoAnswer = false;  // its last poll went unanswered
};
using TAlarmParts = std::vector<TAlarmPart>;

// The alarm notification: the blinking "Alarm!" field with the device in alarm, the tray's alarm
// state, bursts on the PC speaker and the alarm sound played in a loop, each channel switched by
// its option.
class TAlarmNotifier : public QObject {
  Q_OBJECT

 public:
  TAlarmNotifier(TAlarmField& field, TTrayIcon& tray, TToneGenerator& tone,
                 QObject* parent = nullptr);
  ~TAlarmNotifier() override;

  void NotifyAlarm(bool active);
  // The station is closing: everything stops, nothing is brought back or redrawn.
  void Shutdown();
  bool Active() const { return active_; }
  void SetTone(TToneGenerator& tone) { tone_ = &tone; }
  // States 1-5 as they are, anything else 0; an empty text removes the tooltip.
  void SetTrayState(int state, const QString& toolTip);

  // "Wycisz alarm": the sound, the speaker and the window recall stop while the field, the tray
  // and the tree go on showing the alarm. The silence covers the alarm bits of each device as
  // they are now, until the notification ends; false when no alarm is on.
  bool Silence(const TAlarmParts& parts);
  bool Silenced() const { return silenced_; }
  // Every report while silenced: a new alarm - a bit the silence does not cover, in a device
  // silenced or another - ends the silence, and the next notification sounds again. A device
  // back in the state it was silenced in (bits that went and came back) stays silent. Not
  // answering sounds nothing by itself, so it neither ends a silence.
  void FollowAlarms(const TAlarmParts& parts);
  // The devices in alarm, for the field.
  void ShowDevices(const QStringList& devices);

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
  std::function<void()> StateChanged;  // on or off, silenced or not

  void BlinkTick();
  void SpeakerTick();
  int Bursts() const { return bursts_; }
  QColor LabelColour() const;  // the text's colour of the field

  static constexpr int kBeepHertz = 2500;
  static constexpr int kBeepMs = 50;
  static constexpr int kBeepsPerBurst = 6;

 private:
  void EndSilence();

  TAlarmField& label_;
  TTrayIcon& tray_;
  TToneGenerator* tone_;
  QTimer blink_;
  QTimer speaker_;
  int blinkPhase_ = 1;  // the first tick changes the colours
  int bursts_ = 0;
  bool active_ = false;
  bool silenced_ = false;
  TAlarmParts silencedParts_;  // what the silence covers
  QString soundFile_;
  std::unique_ptr<QAudioOutput> audio_;
  std::unique_ptr<QMediaPlayer> player_;
};

}  // namespace scopera
