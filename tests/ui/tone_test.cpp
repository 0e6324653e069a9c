// The beeps of the alarm and the ring on the sound card, and silence where there is none.

#include <gtest/gtest.h>

#include <QApplication>
#include <QAudioFormat>
#include <QMediaDevices>
#include <QMessageBox>
#include <cmath>
#include <cstring>
#include <vector>

#include "kit/tone_generator.h"
#include "ui/modal_driver.h"

namespace scopera {
namespace {

QAudioFormat Format(int rate, int channels, QAudioFormat::SampleFormat sample) {
  QAudioFormat format;
  format.setSampleRate(rate);
  format.setChannelCount(channels);
  format.setSampleFormat(sample);
  return format;
}

// Every sample as a fraction of full scale, frame by frame, channel by channel.
std::vector<std::vector<double>> Decode(const QByteArray& bytes, const QAudioFormat& format) {
  const int channels = format.channelCount();
  const int size = format.bytesPerSample();
  std::vector<std::vector<double>> frames;
  // Needs a known format with at least one channel: a zero frame size would leave the step at zero
  // and the loop would not end. A partial frame at the tail is dropped.
  for (int at = 0; at + size * channels <= bytes.size(); at += size * channels) {
    std::vector<double> frame;
    for (int c = 0; c < channels; ++c) {
      const char* p = bytes.constData() + at + c * size;
      switch (format.sampleFormat()) {
        case QAudioFormat::UInt8:
          // Unsigned samples rest at 128, so 0 becomes -1.0, 128 becomes 0 and 255 about 0.992.
          frame.push_back((uchar(*p) - 128) / 128.0);
          break;
        case QAudioFormat::Int16: {
          int16_t v;
          // Copied rather than cast, since the byte pointer has no promised alignment for wider
          // types.
          std::memcpy(&v, p, 2);
          frame.push_back(v / 32768.0);
          break;
        }
        case QAudioFormat::Int32: {
          int32_t v;
          std::memcpy(&v, p, 4);
          frame.push_back(v / 2147483648.0);
          break;
        }
        // Float samples land here and are already fractions of full scale, so they are not
        // divided.
        default: {
          float v;
          std::memcpy(&v, p, 4);
          frame.push_back(v);
        }
      }
    }
    frames.push_back(frame);
  }
  return frames;
}

TEST(Tone, SamplesCarryTheFrequencyAndTheLength) {
  const struct {
    const char* name;
    QAudioFormat format;
    int hertz, ms;
  } cases[] = {
      {"the alarm's 2500 Hz, 16-bit mono", Format(44100, 1, QAudioFormat::Int16), 2500, 50},
      {"the ring's 1500 Hz, float stereo", Format(48000, 2, QAudioFormat::Float), 1500, 100},
      {"8-bit mono, low rate", Format(8000, 1, QAudioFormat::UInt8), 440, 250},
      {"32-bit, six channels", Format(48000, 6, QAudioFormat::Int32), 1000, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = TAudioTone::ToneSamples(c.format, c.hertz, c.ms);
    // 44100 Hz for 50 ms gives 2205 frames, which is 4410 bytes in 16-bit mono.
    const int frames = c.format.sampleRate() * c.ms / 1000;
    // Fatal on purpose: front() and back() below are undefined on an empty result.
    ASSERT_EQ(bytes.size(), frames * c.format.bytesPerFrame());
    const auto decoded = Decode(bytes, c.format);
    int crossings = 0;
    double peak = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
      for (double v : decoded[i]) EXPECT_DOUBLE_EQ(v, decoded[i][0]) << "channels differ";
      peak = std::max(peak, std::abs(decoded[i][0]));
      // Zero counts as positive, so a sample exactly on the axis is not counted twice. 2500 Hz for
      // 50 ms should give about 250 sign changes; the tolerance of 2 covers the ends.
      if (i > 0 && (decoded[i - 1][0] < 0) != (decoded[i][0] < 0)) ++crossings;
    }
    // A sine crosses zero twice a period.
    EXPECT_NEAR(crossings, 2.0 * c.hertz * c.ms / 1000, 2);
    // The lower bound catches a buffer of the right size that holds only silence.
    EXPECT_GT(peak, 0.2);
    EXPECT_LT(peak, 0.9) << "room left below full scale";
    // Faded at both ends: no click where a tone starts or stops.
    EXPECT_LT(std::abs(decoded.front()[0]), 0.02);
    EXPECT_LT(std::abs(decoded.back()[0]), 0.02);
  }
}

TEST(Tone, NoSamplesForToneThatCannotSound) {
  const QAudioFormat cd = Format(44100, 2, QAudioFormat::Int16);
  const struct {
    const char* name;
    QAudioFormat format;
    int hertz, ms;
    // The length the samples should really have; 0 means an empty result. The capped case expects
    // 10000 ms at 8000 one-byte frames a second, 80000 bytes.
    int expectedMs;
  } cases[] = {
      {"no frequency", cd, 0, 100, 0},
      {"negative frequency", cd, -440, 100, 0},
      {"no length", cd, 440, 0, 0},
      {"negative length", cd, 440, -5, 0},
      {"above what the rate carries", Format(8000, 1, QAudioFormat::Int16), 4000, 100, 0},
      {"format not known", QAudioFormat(), 440, 100, 0},
      {"a minute is cut to ten seconds", Format(8000, 1, QAudioFormat::UInt8), 440, 60000, 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = TAudioTone::ToneSamples(c.format, c.hertz, c.ms);
    // Widened before multiplying, because rate times milliseconds can outgrow an int: 44100 *
    // 60000 already does.
    EXPECT_EQ(bytes.size(),
              qint64(c.format.sampleRate()) * c.expectedMs / 1000 * c.format.bytesPerFrame());
  }
}

TEST(Tone, SilentWithoutAnAudioOutputAndNeverAsks) {
  const bool noOutput = QMediaDevices::defaultAudioOutput().isNull();
  {
    // The inner scope destroys the tone before the last event run of the test.
    TAudioTone tone;
    // The alarm's burst, the ring, and nonsense a caller might pass.
    for (int i = 0; i < 6; ++i) tone.Beep(2500, 50);
    tone.Beep(1500, 100);
    tone.Beep(0, 100);
    tone.Beep(440, -1);
    tone.Beep(100000, 10);
    if (noOutput) {
      EXPECT_FALSE(tone.Playing()) << "nothing to play on";
    }
    // A box opened from a queued event would appear only once events run, so the checks come after
    // this.
    testing::RunEventsFor(200);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a box about the sound";
    // Also finds a message box that is not modal, which the check above would miss.
    for (QWidget* window : QApplication::topLevelWidgets())
      EXPECT_EQ(qobject_cast<QMessageBox*>(window), nullptr) << "a box about the sound";
    if (!noOutput) {
      // With a sound card: the stream closes by itself once the tones have been heard.
      testing::RunEventsFor(1500);
      // The valid beeps add up to 400 ms, well inside the 1700 ms of events run by now.
      EXPECT_FALSE(tone.Playing());
    }
    tone.Beep(2500, 50);  // destroyed while a tone may still be queued
  }
  // Gives callbacks left over from the destroyed tone a chance to fire while the test is still
  // running.
  testing::RunEventsFor(50);
}

}  // namespace
}  // namespace scopera
