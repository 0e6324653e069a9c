#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>

#include "platform/tone_generator.h"

class QAudioSink;
class QIODevice;

namespace scopera {

// Beep through the sound card. Tones are queued and played one after another while Beep returns
// at once, so a burst of beeps keeps its rhythm without stopping the window. With no audio
// output, or one that will not open, it stays silent.
class TAudioTone : public QObject, public TToneGenerator {
  Q_OBJECT

 public:
  explicit TAudioTone(QObject* parent = nullptr);
  ~TAudioTone() override;

  void Beep(int hertz, int milliseconds) override;

  // An output is open and tones are playing or just finished.
  bool Playing() const { return sink_ != nullptr; }

  // One tone as raw samples of `format`, every channel alike: a sine faded in and out, so that
  // tones played back to back stay apart and do not click. Empty for a frequency the format
  // cannot carry or a length of nothing.
  static QByteArray ToneSamples(const QAudioFormat& format, int hertz, int milliseconds);

 private:
  bool Open();
  void Feed();
  void Close();

  std::unique_ptr<QAudioSink> sink_;
  QIODevice* output_ = nullptr;  // the sink's, valid while it is open
  QAudioFormat format_;
  QByteArray pending_;       // samples not yet taken by the sink
  QByteArray failedDevice_;  // the output that would not open; tried again once it changes
  QElapsedTimer clock_;
  qint64 endsAt_ = 0;  // on clock_, when the last queued tone has been heard
  QTimer feed_;
};

}  // namespace scopera
