// The line side of the simulator on a socket pair: frames in pieces, noise, the modem dialogue
// and the order of what goes out.

#include "sim_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>

#include "platform/message_pump.h"
#include "sim/sim_frames.h"

namespace kvrsim {
namespace {

using scopera::PumpFor;
using scopera::PumpUntil;
using testing::Decode;
using testing::Frame;

// Drives the simulator's line through one end of a socket pair while the test plays the station on
// the other. Write puts raw bytes on the line, and Read turns the event loop so that the
// simulator, living in the same process, can take them in and answer. Quiet is a Read that asks
// for more bytes than will come, so it waits its whole time and shows whether the line stayed
// silent. Answers go out without delay unless a test sets one, and log messages are gathered for
// comparison. The tests go from framing and noise to pacing and the modem dialogue.
class Line : public ::testing::Test {
 protected:
  Line() {
    TPlantConfig config;
    for (const char* spec : {"1", "5:240:31"})
      config.Devices.push_back(*ParseDeviceSpec(spec, nullptr));
    plant = std::make_unique<TSimPlant>(config, 1);
    int fds[2];
    // A stream socket keeps no message boundaries, like a serial line, so frames may arrive split
    // or joined. Non-blocking ends let Read drain what is there and return at once when nothing is
    // left.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
    station_ = fds[0];
    simEnd_ = fds[1];
    line = std::make_unique<TSimLine>(*plant, simEnd_);
    // No delay by default, so that tests not about timing run quickly and their short quiet
    // periods are long enough to show a second answer.
    line->AnswerDelayMs = 0;
    line->OnLog = [this](const QString& text) { log.append(text); };
  }
  ~Line() override {
    // The line goes first, so it does not outlive the descriptor it was given.
    line.reset();
    ::close(station_);
    ::close(simEnd_);
  }

  void Write(const QByteArray& bytes) {
    // A short write would cut a frame and make later failures hard to understand, so it is
    // reported here. ASSERT leaves just this helper; the test itself goes on.
    ASSERT_EQ(::write(station_, bytes.constData(), size_t(bytes.size())), bytes.size());
  }
  // Everything the simulator sent, until `atLeast` bytes are in or the time is up.
  QByteArray Read(int atLeast, int timeoutMs = 1000) {
    // Passing the time limit is not reported here. The bytes received so far are returned, and the
    // caller finds them missing when it decodes or compares them.
    PumpUntil(
        [&] {
          char buffer[1024];
          ssize_t n;
          while ((n = ::read(station_, buffer, sizeof buffer)) > 0)
            received_.append(buffer, int(n));
          return received_.size() >= atLeast;
        },
        timeoutMs);
    // Hands over everything received, even beyond `atLeast`, and empties the buffer, so the next
    // Read starts from nothing.
    return std::exchange(received_, QByteArray());
  }
  // Whatever arrives within `ms`.
  QByteArray Quiet(int ms) { return Read(1 << 20, ms); }

  std::unique_ptr<TSimPlant> plant;
  std::unique_ptr<TSimLine> line;
  QStringList log;

 private:
  int station_ = -1;
  int simEnd_ = -1;
  QByteArray received_;
};

const QByteArray kIdentify1 = Frame(1, scopera::fnIdentify);
const QByteArray kIdentify5 = Frame(5, scopera::fnIdentify);
// ':', address, function, 14 data bytes and the checksum as hex pairs, CR LF.
constexpr int kIdentifyAnswer = 1 + 2 * (2 + 14 + 1) + 2;

TEST_F(Line, FrameArrivingByteByByteIsAnsweredOnce) {
  for (char c : kIdentify5) {
    Write(QByteArray(1, c));
    // Turning the loop after each byte makes the simulator see the frame in pieces; written
    // without a pause, the bytes could reach it in one read.
    PumpFor(1);
  }
  const QByteArray answer = Read(kIdentifyAnswer);
  const auto decoded = Decode(answer);
  ASSERT_TRUE(decoded.has_value()) << answer.toStdString();
  EXPECT_EQ(decoded->Addr, 5);
  EXPECT_EQ(decoded->Cmd, scopera::fnIdentify);
  // The second data byte is the model, 240 as in the spec "5:240:31".
  EXPECT_EQ(decoded->Byte(1), 240);
  EXPECT_TRUE(Quiet(50).isEmpty());
  EXPECT_EQ(log, QStringList{"addr 5 fn 0x41 answered"});
}

TEST_F(Line, NoiseAroundFramesIsDroppedAndBothAreAnsweredInOrder) {
  const char noise[] = "\0\xff junk\r\n";
  // The noise starts with a zero byte, so its length is given explicitly; taken as a C string it
  // would be empty. The 1 subtracted leaves out the literal's own terminator.
  Write(QByteArray(noise, sizeof noise - 1) + kIdentify1 + "\r\n\x07~~" + kIdentify5 + "tail");
  const QByteArray both = Read(2 * kIdentifyAnswer);
  // The first CR LF is at position 35, after ':' and 34 hex digits, so the first answer is the 37
  // bytes up to the split.
  const int split = both.indexOf("\r\n") + 2;
  const auto first = Decode(both.left(split));
  const auto second = Decode(both.mid(split));
  ASSERT_TRUE(first && second) << both.toStdString();
  EXPECT_EQ(first->Addr, 1);
  EXPECT_EQ(second->Addr, 5);
}

TEST_F(Line, BrokenFramesGoUnansweredAndTheLineRecovers) {
  // The first three broken frames are cut from a request to address 1 and the good one behind goes
  // to address 5. An answer from 1 would show that a broken frame had been accepted.
  const struct {
    const char* name;
    QByteArray text;
  } cases[] = {
      // A new ':' starts over: only the second frame counts.
      {"cut off by a new start", kIdentify1.left(5) + kIdentify5},
      // CR must be followed by LF.
      {"CR without LF", kIdentify1.left(kIdentify1.size() - 1) + "X" + kIdentify5},
      {"LF without CR", kIdentify1.left(kIdentify1.size() - 2) + "\n" + kIdentify5},
      {"endless frame", ":" + QByteArray(2000, '0') + "\r\n" + kIdentify5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one line without a reset, so anything left over from one would also disturb
    // the next.
    Write(c.text);
    const auto answer = Decode(Read(kIdentifyAnswer));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->Addr, 5);
    EXPECT_TRUE(Quiet(30).isEmpty());
  }
}

TEST_F(Line, AnswersWaitTheirDelay) {
  line->AnswerDelayMs = 80;
  QElapsedTimer clock;
  clock.start();
  Write(kIdentify5);
  ASSERT_TRUE(Decode(Read(kIdentifyAnswer)).has_value());
  // The clock starts before the request is written, so it covers the whole wait. 75 instead of 80
  // leaves room for a timer that fires a little early.
  EXPECT_GE(clock.elapsed(), 75);
}

TEST_F(Line, WhatIsSentKeepsItsOrderWhateverTheDelays) {
  // The second text has no delay of its own but must still wait behind the first. The 5 and 6
  // bytes make the 11 that are read.
  line->Send("first", 60);
  line->Send("second", 0);
  EXPECT_EQ(Read(11), QByteArray("firstsecond"));
}

TEST_F(Line, EveryNthAnswerGoesLateOrTwice) {  // #13
  // Answers are counted across addresses: the first is plain, the second is late because 2 divides
  // by 2, and the third goes out twice because 3 divides by 3.
  line->Pacing.LateEvery = 2;
  line->Pacing.LateByMs = 300;
  line->Pacing.TwiceEvery = 3;
  Write(kIdentify5);
  ASSERT_TRUE(Decode(Read(kIdentifyAnswer)).has_value()) << "the first in its time";
  Write(kIdentify1);
  // 100 ms is well inside the 300 ms of lateness, so an answer seen here would have come too
  // early.
  EXPECT_TRUE(Quiet(100).isEmpty()) << "the second is late";
  const auto late = Decode(Read(kIdentifyAnswer, 3000));
  ASSERT_TRUE(late.has_value());
  EXPECT_EQ(late->Addr, 1);
  Write(kIdentify5);
  const QByteArray twice = Read(2 * kIdentifyAnswer);
  ASSERT_EQ(twice.size(), 2 * kIdentifyAnswer) << "the third goes out twice";
  EXPECT_EQ(twice.left(kIdentifyAnswer), twice.mid(kIdentifyAnswer));
  EXPECT_TRUE(Decode(twice.left(kIdentifyAnswer)).has_value());
  // The doubled answer makes one log entry, not two.
  EXPECT_EQ(log, (QStringList{"addr 5 fn 0x41 answered", "addr 1 fn 0x41 answered late 300 ms",
                              "addr 5 fn 0x41 answered twice"}));
}

TEST_F(Line, WithoutAModemATLinesAreNoise) {
  // Without UseModem there is no "OK" to the command, and the frame after it is still read
  // normally.
  Write("ATH0\r\n");
  EXPECT_TRUE(Quiet(50).isEmpty());
  Write(kIdentify1);
  EXPECT_TRUE(Decode(Read(kIdentifyAnswer)).has_value());
}

TEST_F(Line, ModemDialogueBeforeFramesPass) {
  line->UseModem(120);
  Write(kIdentify1);
  EXPECT_TRUE(Quiet(50).isEmpty()) << "a modem in command mode passes nothing to the bus";
  Write("ATH0\r");  // a Hayes command may end with CR alone
  EXPECT_EQ(Read(6), QByteArray("\r\nOK\r\n"));
  // The leading LF completes the CR LF of the command before, which was already answered at its
  // CR. It must not count as an empty command or bring a second OK.
  Write("\nAT&F\r\n");
  EXPECT_EQ(Read(6), QByteArray("\r\nOK\r\n"));

  QElapsedTimer clock;
  clock.start();
  Write("ATDT5551234\r\n");
  Write(kIdentify1);  // before CONNECT: the line is not up yet
  // CR LF, the 12 characters of "CONNECT 9600" and CR LF make the 16 bytes waited for.
  EXPECT_EQ(Read(16, 2000), QByteArray("\r\nCONNECT 9600\r\n"));
  EXPECT_GE(clock.elapsed(), 115);
  EXPECT_EQ(line->Modem()->DialledNumber(), QByteArray("5551234"));
  // The request written during dialling has to be dropped, not kept and answered once the line is
  // up.
  EXPECT_TRUE(Quiet(30).isEmpty());

  Write(kIdentify5);
  const auto answer = Decode(Read(kIdentifyAnswer));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->Addr, 5);

  // Hanging up works straight from the connected state, with no "+++" escape sent first.
  Write("ATH0\r\n");
  EXPECT_EQ(Read(6), QByteArray("\r\nOK\r\n"));
  Write(kIdentify5);
  EXPECT_TRUE(Quiet(50).isEmpty()) << "after hanging up frames stop again";
  EXPECT_TRUE(log.contains("modem ATDT5551234 -> CONNECT 9600")) << log.join('|').toStdString();
}

TEST(Noise, BurstsNeverCarryAFrameStart) {
  // A fixed seed gives the same 200 bursts in each run, so a failure can be repeated.
  std::mt19937 random(3);
  for (int i = 0; i < 200; ++i) {
    const QByteArray burst = Noise(random);
    EXPECT_GE(burst.size(), 16);
    EXPECT_LE(burst.size(), 48);
    // ':' starts a new frame, so a burst that held one could cut off a frame being received or
    // begin a false one.
    EXPECT_FALSE(burst.contains(':'));
  }
}

}  // namespace
}  // namespace kvrsim
