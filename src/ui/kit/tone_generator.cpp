#include "tone_generator.h"

#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace scopera {

namespace {
constexpr double kAmplitude = 0.4;  // of full scale: a signal, not a siren
constexpr int kFadeMs = 4;          // long enough to kill the click, short enough for 50 ms tones
constexpr int kLongestToneMs = 10000;
constexpr int kLongestQueueMs = 3000;  // beeps beyond this are dropped rather than played late
constexpr int kFeedMs = 20;
constexpr int kTailMs = 500;  // what the sound server may still hold after the last write

// Samples are in the machine's byte order.
void PutSample(char* at, QAudioFormat::SampleFormat format, double value) {
  switch (format) {
    case QAudioFormat::UInt8:
      *reinterpret_cast<quint8*>(at) = quint8(std::lround(128 + value * 127));
      break;
    case QAudioFormat::Int16:
      qToUnaligned(qint16(std::lround(value * 32767)), at);
      break;
    case QAudioFormat::Int32:
      qToUnaligned(qint32(std::llround(value * 2147483647.0)), at);
      break;
    case QAudioFormat::Float:
      qToUnaligned(float(value), at);
      break;
    default:
      break;
  }
}
}  // namespace

QByteArray TAudioTone::ToneSamples(const QAudioFormat& format, int hertz, int milliseconds) {
  const int rate = format.sampleRate();
  const int channels = format.channelCount();
  const int sampleBytes = format.bytesPerSample();
  if (hertz <= 0 || milliseconds <= 0 || rate <= 0 || channels <= 0 || sampleBytes <= 0 ||
      2 * hertz >= rate)
    return QByteArray();
  const qint64 frames = qint64(rate) * std::min(milliseconds, kLongestToneMs) / 1000;
  const qint64 fade =
      std::max<qint64>(1, std::min<qint64>(qint64(rate) * kFadeMs / 1000, frames / 2));
  QByteArray samples(int(frames * channels * sampleBytes), Qt::Uninitialized);
  char* at = samples.data();
  const double step = 2 * M_PI * hertz / rate;
  for (qint64 i = 0; i < frames; ++i) {
    const double envelope = std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade});
    const double value = kAmplitude * envelope * std::sin(step * double(i));
    for (int c = 0; c < channels; ++c, at += sampleBytes)
      PutSample(at, format.sampleFormat(), value);
  }
  return samples;
}

TAudioTone::TAudioTone(QObject* parent) : QObject(parent) {
  clock_.start();
  feed_.setInterval(kFeedMs);
  connect(&feed_, &QTimer::timeout, this, &TAudioTone::Feed);
}

TAudioTone::~TAudioTone() {
  Close();
}

bool TAudioTone::Open() {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull() || device.id() == failedDevice_) return false;
  format_ = device.preferredFormat();
  if (!format_.isValid()) {
    format_.setSampleRate(44100);
    format_.setChannelCount(1);
    format_.setSampleFormat(QAudioFormat::Int16);
  }
  sink_ = std::make_unique<QAudioSink>(device, format_);
  output_ = sink_->start();
  if (!output_ || sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
    // No sound server, or the card is taken: this output stays quiet until another appears.
    failedDevice_ = device.id();
    Close();
    return false;
  }
  failedDevice_.clear();
  endsAt_ = clock_.elapsed();
  feed_.start();
  return true;
}

void TAudioTone::Beep(int hertz, int milliseconds) {
  if (hertz <= 0 || milliseconds <= 0) return;
  if (!sink_ && !Open()) return;
  const qint64 now = clock_.elapsed();
  const qint64 startsAt = std::max(endsAt_, now);
  if (startsAt - now > kLongestQueueMs) return;
  const QByteArray tone = ToneSamples(format_, hertz, milliseconds);
  if (tone.isEmpty()) return;
  pending_.append(tone);
  endsAt_ = startsAt + std::min(milliseconds, kLongestToneMs);
  Feed();
}

void TAudioTone::Feed() {
  if (!sink_) return;
  if (sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
    // The output went away (unplugged, server gone); what is queued is simply not heard.
    Close();
    return;
  }
  while (!pending_.isEmpty()) {
    // Whole frames only: the sound server refuses a write that splits one.
    const int frame = format_.bytesPerFrame();
    const qint64 room = std::min<qint64>(sink_->bytesFree(), pending_.size()) / frame * frame;
    if (room <= 0) break;
    const qint64 written = output_->write(pending_.constData(), room);
    if (written <= 0) break;
    pending_.remove(0, int(written));
  }
  // Keep the stream open a little past the last tone, so that a following beep does not pay
  // for opening it again and the server plays out what it holds.
  if (pending_.isEmpty() && clock_.elapsed() > endsAt_ + kTailMs) Close();
}

void TAudioTone::Close() {
  feed_.stop();
  pending_.clear();
  output_ = nullptr;
  if (sink_) {
    sink_->stop();
    sink_.reset();
  }
}

}  // namespace scopera
