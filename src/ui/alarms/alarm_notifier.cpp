#include "alarm_notifier.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>
#include <algorithm>

#include "alarms/alarm_field.h"
#include "kit/tray_icon.h"
#include "platform/message_pump.h"
#include "platform/tone_generator.h"

namespace scopera {

TAlarmNotifier::TAlarmNotifier(TAlarmField& field, TTrayIcon& tray, TToneGenerator& tone,
                               QObject* parent)
    : QObject(parent), label_(field), tray_(tray), tone_(&tone) {
  blink_.setInterval(1000);
  speaker_.setInterval(2000);
  connect(&blink_, &QTimer::timeout, this, &TAlarmNotifier::BlinkTick);
  connect(&speaker_, &QTimer::timeout, this, &TAlarmNotifier::SpeakerTick);
  label_.hide();
}

void TAlarmNotifier::ShowDevices(const QStringList& devices) {
  label_.SetDevices(devices);
}

TAlarmNotifier::~TAlarmNotifier() {
  if (player_) player_->stop();
}

void TAlarmNotifier::SetTrayState(int state, const QString& toolTip) {
  tray_.SetState(state >= 1 && state <= 5 ? state : 0);
  tray_.SetToolTip(toolTip);
}

void TAlarmNotifier::NotifyAlarm(bool active) {
  // A silenced alarm does not pull the window, neither while it lasts nor at its end.
  const bool wasSilenced = silenced_;
  const bool wasActive = active_;
  if (!active) EndSilence();
  if (FormRecall && RecallWindow && !wasSilenced) RecallWindow();
  if (active)
    SetTrayState(TTrayIcon::tsAlarm, QString::fromUtf8("Wystąpił alarm"));
  else if (LinkActive && LinkActive())
    SetTrayState(TTrayIcon::tsConnected, QString());
  else
    SetTrayState(TTrayIcon::tsOffline, "Program pracuje w trybie Off-Line");
  active_ = active;
  label_.setVisible(active);
  if (active) {
    // A device that keeps timing out reports about once a second; restarting the timers on
    // each report would keep the 2 s speaker timer from ever firing and break the blinking's
    // rhythm. A timer already running keeps running.
    if (!blink_.isActive()) blink_.start();
    if (!speaker_.isActive() && !silenced_) speaker_.start();
  } else {
    blink_.stop();
    speaker_.stop();
  }
  if (Wave && player_) {
    if (active && !silenced_)
      player_->play();
    else
      player_->stop();
  }
  if (active_ != wasActive && StateChanged) StateChanged();
}

bool TAlarmNotifier::Silence(const TAlarmParts& parts) {
  if (!active_ || silenced_) return false;
  silenced_ = true;
  silencedParts_ = parts;
  speaker_.stop();
  if (player_) player_->stop();
  if (StateChanged) StateChanged();
  return true;
}

void TAlarmNotifier::FollowAlarms(const TAlarmParts& parts) {
  if (!silenced_) return;
  for (const TAlarmPart& part : parts) {
    const auto known = std::find_if(silencedParts_.begin(), silencedParts_.end(),
                                    [&](const TAlarmPart& p) { return p.Address == part.Address; });
    const uint32_t covered = known != silencedParts_.end() ? known->Bits : 0;
    if ((part.Bits & ~covered) != 0) {
      EndSilence();
      return;
    }
  }
}

void TAlarmNotifier::EndSilence() {
  if (!silenced_) return;
  silenced_ = false;
  silencedParts_.clear();
  if (StateChanged) StateChanged();
}

void TAlarmNotifier::Shutdown() {
  silenced_ = false;
  silencedParts_.clear();
  speaker_.stop();
  blink_.stop();
  active_ = false;
  if (player_) player_->stop();
}

QColor TAlarmNotifier::LabelColour() const {
  return label_.TextColour();
}

void TAlarmNotifier::BlinkTick() {
  label_.SetPhase(blinkPhase_);
  label_.repaint();
  PumpMessages();
  blinkPhase_ = (blinkPhase_ + 1) % 2;
}

// A burst of six short beeps every two seconds; a notification switched off during a burst
// lets it finish and keeps the timer from starting again.
void TAlarmNotifier::SpeakerTick() {
  if (Closing && Closing()) {
    speaker_.stop();
    return;
  }
  speaker_.stop();
  if (!PCSpeaker || silenced_) return;
  ++bursts_;
  for (int i = 0; i < kBeepsPerBurst; ++i) {
    PumpMessages();
    if (silenced_) return;  // silenced between two beeps: the rest of the burst goes too
    tone_->Beep(kBeepHertz, kBeepMs);
  }
  if (PCSpeaker && active_ && !silenced_) speaker_.start();
}

bool TAlarmNotifier::SetSoundFile(const QString& path) {
  if (player_) player_->stop();
  player_.reset();
  audio_.reset();
  soundFile_ = path;
  if (path.isEmpty()) return false;
  if (!QFileInfo(path).isReadable()) return false;
  audio_ = std::make_unique<QAudioOutput>();
  player_ = std::make_unique<QMediaPlayer>();
  player_->setAudioOutput(audio_.get());
  connect(player_.get(), &QMediaPlayer::errorOccurred, this, [this] {
    if (SoundFailed) SoundFailed();
  });
  // The sound starts again at its end until the alarm ends; with the option switched off the
  // play under way ends by itself.
  connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this,
          [this](QMediaPlayer::MediaStatus status) {
            if (status != QMediaPlayer::EndOfMedia) return;
            if (Wave && active_ && !silenced_ && !(Closing && Closing())) {
              player_->setPosition(0);
              player_->play();
            }
          });
  player_->setSource(QUrl::fromLocalFile(path));
  return true;
}

bool TAlarmNotifier::SoundPlaying() const {
  return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
}

}  // namespace scopera
