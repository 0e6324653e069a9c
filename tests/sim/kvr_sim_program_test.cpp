// The kvr-sim program run for real: a pty behind a link, frames through plain termios, commands
// on its standard input.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "devices/device.h"
#include "sim/sim_frames.h"
#include "support/pty_pair.h"

namespace kvrsim {
namespace {

using scopera::fnIdentify;
using scopera::fnReadHolding;
using scopera::fnReadInput;
using scopera::TKVRCommand;
using testing::Decode;
using testing::DoubleWord;
using testing::Frame;
using testing::ReadFrame;
using testing::Register;

// One run of the program, with the station's end of its line.
class Sim {
 public:
  Sim() : link(dir.filePath("link")) {}
  ~Sim() {
    // The line is closed first, then "quit" gives the program the chance to remove its link; after
    // two seconds without an end it is killed.
    CloseLine();
    if (process.state() != QProcess::NotRunning) {
      process.write("quit\n");
      if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(2000);
      }
    }
  }

  // Starts it as `kvr-sim --pty <link> args...` and opens the link raw, as a station would.
  ::testing::AssertionResult Start(const QStringList& args) {
    ::testing::AssertionResult started = Launch(QStringList{"--pty", link} + args);
    if (!started) return started;
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal, and O_NONBLOCK lets
    // Fill read after a poll without the risk of hanging.
    fd = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return ::testing::AssertionFailure() << "cannot open the link: " << strerror(errno);
    termios raw{};
    tcgetattr(fd, &raw);
    // Without raw mode the terminal layer would echo bytes back and could translate the CR LF that
    // ends a frame.
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    return ::testing::AssertionSuccess();
  }

  // Starts it and waits for the first line of its output, the path it serves.
  ::testing::AssertionResult Launch(const QStringList& args) {
    process.start(KVR_SIM_PATH, args);
    if (!process.waitForStarted(5000)) return ::testing::AssertionFailure() << "not started";
    // The path doubles as the sign that the program is ready: Start opens the link straight after
    // it.
    const std::optional<QByteArray> first = NextLine(5000);
    if (!first)
      return ::testing::AssertionFailure()
             << "no path on standard output; stderr: " << process.readAllStandardError().data();
    slavePath = *first;
    return ::testing::AssertionSuccess();
  }

  // The next line of standard output, or nothing within the time.
  std::optional<QByteArray> NextLine(int timeoutMs = 3000) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
      // Reads and searches before looking at the deadline, so a line already there is returned
      // even with no time left or after the program has ended. What follows the line stays in out_
      // for the next call.
      out_ += process.readAllStandardOutput();
      const int end = out_.indexOf('\n');
      if (end >= 0) {
        const QByteArray line = out_.left(end);
        out_.remove(0, end + 1);
        return line;
      }
      if (deadline.hasExpired() || process.state() == QProcess::NotRunning) return std::nullopt;
      process.waitForReadyRead(20);
    }
  }

  // Waits for the line `expected` on standard output, passing over others.
  ::testing::AssertionResult WaitForLine(const QByteArray& expected, int timeoutMs = 3000) {
    QDeadlineTimer deadline(timeoutMs);
    QByteArrayList seen;
    // One deadline covers the whole search: each call gets only the time that remains, so a stream
    // of other lines cannot prolong it. Lines passed over are used up and cannot be waited for
    // later.
    while (const std::optional<QByteArray> line = NextLine(int(deadline.remainingTime()))) {
      if (*line == expected) return ::testing::AssertionSuccess();
      seen.append(*line);
    }
    return ::testing::AssertionFailure()
           << "no line '" << expected.data() << "'; saw: " << seen.join(" | ").data();
  }

  // The next line of standard error, or nothing within the time.
  std::optional<QByteArray> NextErrorLine(int timeoutMs = 3000) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
      // Keeps its own buffer, so waiting for an error line leaves the lines of standard output for
      // NextLine.
      err_ += process.readAllStandardError();
      const int end = err_.indexOf('\n');
      if (end >= 0) {
        const QByteArray line = err_.left(end);
        err_.remove(0, end + 1);
        return line;
      }
      if (deadline.hasExpired() || process.state() == QProcess::NotRunning) return std::nullopt;
      process.waitForReadyRead(20);  // waits on standard output, but reads both
    }
  }

  // A command on standard input, done once it is confirmed.
  ::testing::AssertionResult Do(const QByteArray& command, const QByteArray& confirmation) {
    process.write(command + "\n");
    return WaitForLine(confirmation);
  }

  void Write(const QByteArray& bytes) {
    // ASSERT_EQ returns only from this function: a short write marks the test as failed, but the
    // caller carries on.
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
  }

  // Whatever the line brings within `ms`, or until `atLeast` bytes are in.
  QByteArray Read(int ms, int atLeast = 1 << 20) {
    Fill(ms, atLeast);
    return std::exchange(rx_, QByteArray());
  }

  // The next answer frame text; empty when none comes within the time.
  QByteArray NextFrame(int timeoutMs = 1000) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
      // Skips whatever stands before the colon and keeps what follows the CR LF. With
      // "xx:05..\r\n:07" in rx_, it returns ":05..\r\n" and leaves ":07" for the next call.
      const int start = rx_.indexOf(':');
      const int end = start < 0 ? -1 : rx_.indexOf("\r\n", start);
      if (end >= 0) {
        const QByteArray frame = rx_.mid(start, end + 2 - start);
        rx_.remove(0, end + 2);
        return frame;
      }
      // Asks for one byte more than is there, so it wakes at the first new data. An incomplete
      // frame stays in rx_ when the time runs out.
      if (!Fill(int(deadline.remainingTime()), int(rx_.size()) + 1)) return {};
    }
  }

  std::optional<TKVRCommand> Ask(const QByteArray& frame, int timeoutMs = 1000) {
    // rx_ is not emptied first, so an earlier answer that nobody read would be taken for the
    // answer to this frame.
    Write(frame);
    return Decode(NextFrame(timeoutMs));
  }

  // Silence on the line for a while: what a controller that does not answer gives.
  bool Silent(const QByteArray& frame, int ms = 250) {
    Write(frame);
    // Any byte counts as an answer, even one that belongs to no frame, and the full time always
    // passes when the line is silent.
    return Read(ms).isEmpty();
  }

  std::optional<uint32_t> ReadWord(uint8_t addr, uint16_t reg) {
    const auto answer = Ask(ReadFrame(addr, fnReadHolding, reg, 2));
    // Two registers come as a count byte and four data bytes, five in all. An exception answer has
    // a single data byte and so gives nothing here.
    if (!answer || answer->Data.size() != 5) return std::nullopt;
    return DoubleWord(*answer);
  }

  void CloseLine() {
    if (fd >= 0) ::close(fd);
    // Marks the line as closed, so the destructor can call this again after a test has done so.
    fd = -1;
  }

  // The exit code once it has ended by itself; -1 when it has not, or crashed.
  int Finish(int timeoutMs = 3000) {
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
      return -1;
    return process.exitCode();
  }

  QTemporaryDir dir;
  QString link;
  QProcess process;
  QByteArray slavePath;
  int fd = -1;

 private:
  // Reads the line into rx_ until it holds `atLeast` bytes or `ms` pass; false when nothing came.
  bool Fill(int ms, int atLeast) {
    const qsizetype before = rx_.size();
    // QDeadlineTimer takes a negative time as "never expires", so it is raised to zero.
    QDeadlineTimer deadline(std::max(0, ms));
    while (rx_.size() < atLeast && !deadline.hasExpired()) {
      pollfd p{fd, POLLIN, 0};
      // Waits at least 1 ms, as zero would make the last moments a busy loop. A timeout or an
      // interrupted poll goes back to the loop condition, which decides by the deadline.
      if (::poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0)
        rx_.append(buffer, int(n));
      else if (n == 0 || errno != EAGAIN)
        break;  // the program is gone
    }
    // Compares sizes, so bytes that were in rx_ before the call do not count as something that
    // came.
    return rx_.size() > before;
  }

  QByteArray out_;
  QByteArray err_;
  QByteArray rx_;
};

bool LinkExists(const QString& link) {
  struct stat st {};
  // lstat looks at the link itself, so a link whose pty is gone still counts as existing; stat
  // would follow it and miss exactly the leftover these tests look for.
  return ::lstat(QFile::encodeName(link).constData(), &st) == 0;
}

TEST(KvrSim, ServesAPtyBehindTheLinkAndPrintsItsSlavePath) {
  Sim sim;
  ASSERT_TRUE(sim.Start({"--device", "1"}));
  EXPECT_TRUE(sim.slavePath.startsWith("/dev/pts/")) << sim.slavePath.data();
  EXPECT_EQ(QFile::symLinkTarget(sim.link), QString::fromLocal8Bit(sim.slavePath));
}

TEST(KvrSim, IdentifiesEachControllerWithTheCountsOfItsModel) {
  Sim sim;
  ASSERT_TRUE(sim.Start({"--device", "1", "--device", "5:240:31", "--device", "7:11"}));
  // The three ways to give a device: address 1 alone gets model 23 version 10, 5:240:31 names
  // both, and 7:11 names the model and gets version 10.
  const struct {
    uint8_t addr;
    std::vector<uint8_t> data;  // model, version and the counts B, X, E, Q, D, P, Y
  } cases[] = {
      {1, {0, 23, 0, 10, 0, 0, 6, 4, 0, 8, 6, 2, 2, 3}},
      {5, {0, 240, 0, 31, 0, 0, 12, 12, 0, 16, 10, 6, 12, 12}},
      {7, {0, 11, 0, 10, 0, 0, 4, 2, 0, 6, 4, 2, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.addr));
    const auto answer = sim.Ask(Frame(c.addr, fnIdentify));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->Addr, c.addr);
    EXPECT_EQ(answer->Cmd, fnIdentify);
    EXPECT_EQ(answer->Data,
              QByteArray(reinterpret_cast<const char*>(c.data.data()), int(c.data.size())));
  }
  EXPECT_TRUE(sim.Silent(Frame(9, fnIdentify))) << "nobody is at address 9";
}

TEST(KvrSim, AnswersAStatusReadAndRefusesARegisterItLacks) {
  Sim sim;
  ASSERT_TRUE(sim.Start({"--device", "5:240:31"}));
  const std::optional<uint32_t> status = sim.ReadWord(5, scopera::regStatusWord);
  ASSERT_TRUE(status.has_value());
  // Takes bits 24 to 26 of the word: 0x05000000 gives 5.
  EXPECT_EQ((*status >> 24) & 7, 5u) << "a controller starts switched on";
  const auto refused = sim.Ask(ReadFrame(5, fnReadHolding, 0x1234, 1));
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->Cmd, fnReadHolding | scopera::kExceptionBit);
  EXPECT_EQ(refused->Data, QByteArray(1, 2));  // illegal data address
}

TEST(KvrSim, AlarmCommandShowsInTheNextAlarmWordRead) {
  Sim sim;
  ASSERT_TRUE(sim.Start({"--device", "1", "--device", "5"}));
  const struct {
    const char* word;
    uint32_t value;
  } cases[] = {{"0x201", 0x201}, {"0x80000001", 0x80000001u}, {"1024", 1024}, {"0", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // The confirmation shows the word as eight hex digits whatever form it was given in: 1024
    // comes back as 0x00000400.
    ASSERT_TRUE(sim.Do(QByteArray("alarm 5 ") + c.word,
                       "ok alarm 5 0x" + QByteArray::number(c.value, 16).rightJustified(8, '0')));
    EXPECT_EQ(sim.ReadWord(5, scopera::regAlarmWord), std::optional<uint32_t>(c.value));
  }
  EXPECT_EQ(sim.ReadWord(1, scopera::regAlarmWord), std::optional<uint32_t>(0))
      << "the neighbour keeps its own word";
}

TEST(KvrSim, MutedControllerIsSilentUntilUnmuted) {
  Sim sim;
  ASSERT_TRUE(sim.Start({"--device", "1", "--device", "5"}));
  ASSERT_TRUE(sim.Do("mute 5", "ok mute 5"));
  EXPECT_TRUE(sim.Silent(Frame(5, fnIdentify)));
  EXPECT_TRUE(sim.Ask(Frame(1, fnIdentify)).has_value()) << "only 5 was muted";
  ASSERT_TRUE(sim.Do("unmute 5", "ok unmute 5"));
  const auto answer = sim.Ask(Frame(5, fnIdentify));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->Addr, 5);
}

TEST(KvrSim, GarbageSendsNoiseThatIsNoFrame) {
  Sim sim;
  ASSERT_TRUE(sim.Start({"--device", "1"}));
  sim.process.write("garbage\n");
  const std::optional<QByteArray> line = sim.NextLine();
  ASSERT_TRUE(line && line->startsWith("ok garbage ")) << (line ? line->data() : "no line");
  // "ok garbage " is 11 characters long; the number of noise bytes follows.
  const int count = line->mid(11).toInt();
  EXPECT_GE(count, 16);
  EXPECT_LE(count, 48);
  const QByteArray noise = sim.Read(1000, count);
  EXPECT_EQ(noise.size(), count);
  // A colon starts a frame, so noise without one cannot be taken for the beginning of an answer.
  EXPECT_FALSE(noise.contains(':'));
  EXPECT_TRUE(sim.Read(50).isEmpty()) << "one burst only";
  EXPECT_TRUE(sim.Ask(Frame(1, fnIdentify)).has_value());
}

TEST(KvrSim, ModemAnswersHayesCommandsThenPassesFrames) {
  Sim sim;
  ASSERT_TRUE(sim.Start({"--modem", "--device", "7:24:15"}));
  EXPECT_TRUE(sim.Silent(Frame(7, fnIdentify))) << "no frames before the modem is connected";
  sim.Write("ATH0\r\n");
  // Returns once six bytes are in, the length of OK with CR LF on both sides.
  EXPECT_TRUE(sim.Read(1000, 6).contains("OK"));
  QElapsedTimer clock;
  clock.start();
  sim.Write("ATDT123\r\n");
  // The expected reply has 16 bytes, CR LF twice and 12 characters between, so Read ends when it
  // is complete and the clock measures the dialling, not the 2000 ms limit.
  const QByteArray reply = sim.Read(2000, 16);
  EXPECT_EQ(reply, QByteArray("\r\nCONNECT 9600\r\n"));
  EXPECT_GE(clock.elapsed(), 250) << "dialling takes its pause";
  const auto answer = sim.Ask(Frame(7, fnIdentify));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->Byte(1), 24);
  EXPECT_EQ(answer->Byte(3), 15);
}

TEST(KvrSim, PlantFileGivesControllersTheirValuesAndHabits) {
  Sim sim;
  const QString plant = sim.dir.filePath("plant.ini");
  {
    // The inner block closes the file before the program starts, so its text is on disk by then.
    QFile file(plant);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Device5 and Device20 take their address from the section name, DeviceRoof from its Address
    // key. A key such as InB replaces one value of the model and leaves the others as they were.
    file.write(
        "; the demo plant\n"
        "[Device5]\n"
        "Model=240\n"
        "Version=31\n"
        "InB=3\n"
        "B1=215\n"
        "AlarmWord=0x00000201\n"
        "SV1=225\n"
        "[DeviceRoof]\n"
        "Address=12\n"
        "Muted=1\n"
        "[Device20]\n"
        "AlarmAfter=0.3\n"
        "AlarmBits=0x8\n");
  }
  ASSERT_TRUE(sim.Start({"--plant", plant}));

  const auto id = sim.Ask(Frame(5, fnIdentify));
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->Byte(1), 240);
  EXPECT_EQ(id->Byte(3), 31);
  EXPECT_EQ(id->Byte(6), 3) << "InB from the file";
  EXPECT_EQ(id->Byte(7), 12) << "InX from the model";
  const auto b = sim.Ask(ReadFrame(5, fnReadInput, scopera::regB, 3));
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(Register(*b, 0), 215);
  EXPECT_EQ(sim.ReadWord(5, scopera::regAlarmWord), std::optional<uint32_t>(0x201));
  const auto sv = sim.Ask(ReadFrame(5, fnReadHolding, scopera::regSetValues, 5));
  ASSERT_TRUE(sv.has_value());
  EXPECT_EQ(Register(*sv, scopera::kSV1), 225);

  EXPECT_TRUE(sim.Silent(Frame(12, fnIdentify)));
  ASSERT_TRUE(sim.Do("unmute 12", "ok unmute 12"));
  EXPECT_TRUE(sim.Ask(Frame(12, fnIdentify)).has_value());

  std::optional<uint32_t> raised;
  QDeadlineTimer deadline(3000);
  // Asks again until the alarm appears, with Read(50) as the pause between questions. No answer
  // also differs from 8, so a lost one does not end the loop, and raised keeps the last result for
  // the check below.
  while (!deadline.hasExpired() && (raised = sim.ReadWord(20, scopera::regAlarmWord)) != 8u)
    sim.Read(50);
  EXPECT_EQ(raised, std::optional<uint32_t>(8)) << "AlarmAfter raises AlarmBits";
}

// The requests of two poll passes: the status read in the middle makes the values drift.
std::vector<QByteArray> Session(const QStringList& args) {
  Sim sim;
  // EXPECT and not ASSERT, which could not be used in a function that returns a value.
  EXPECT_TRUE(sim.Start(args));
  std::vector<QByteArray> answers;
  for (int pass = 0; pass < 2; ++pass)
    for (const QByteArray& request :
         {ReadFrame(3, fnReadInput, scopera::regB, 12),
          ReadFrame(3, fnReadInput, scopera::regX, 12),
          ReadFrame(3, fnReadHolding, scopera::regP, 12), ReadFrame(3, scopera::fnReadCoils, 0, 16),
          ReadFrame(3, fnReadHolding, scopera::regStatusWord, 2)}) {
      sim.Write(request);
      // Reads the answer before the next request goes out. A missing answer is stored as empty
      // text, so the positions stay the same in every session.
      answers.push_back(sim.NextFrame());
    }
  return answers;
}

TEST(KvrSim, SameSeedGivesTheSameAnswers) {
  const std::vector<QByteArray> first = Session({"--seed", "42", "--device", "3:240:31"});
  const std::vector<QByteArray> second = Session({"--seed", "42", "--device", "3:240:31"});
  const std::vector<QByteArray> other = Session({"--seed", "43", "--device", "3:240:31"});
  ASSERT_EQ(first.size(), 10u);
  for (const QByteArray& answer : first) ASSERT_TRUE(Decode(answer).has_value()) << answer.data();
  // Five requests make a pass, so answers 0 and 5 are the same read of regB, once before and once
  // after the drift.
  EXPECT_NE(first[0], first[5]) << "values drift between passes";
  EXPECT_EQ(first, second);
  EXPECT_NE(first[0], other[0]) << "another seed, other values";
}

TEST(KvrSim, QuitEndsItAndRemovesTheLinkReplacingAStaleOne) {
  Sim sim;
  // A link to a pty that does not exist, like one left by a run that was killed; the program has
  // to replace it to start.
  ASSERT_EQ(::symlink("/dev/pts/no-such-pty", QFile::encodeName(sim.link).constData()), 0);
  ASSERT_TRUE(sim.Start({"--device", "1"}));
  EXPECT_TRUE(sim.Ask(Frame(1, fnIdentify)).has_value());
  sim.process.write("quit\n");
  EXPECT_EQ(sim.Finish(), 0);
  EXPECT_FALSE(LinkExists(sim.link));
}

TEST(KvrSim, EndOfInputKeepsItServingAndSigtermCleansUp) {
  Sim sim;
  ASSERT_TRUE(sim.Start({"--device", "1"}));
  sim.process.closeWriteChannel();
  // Nothing is expected here; it gives the program 100 ms to notice that its input has ended.
  sim.Read(100);
  EXPECT_TRUE(sim.Ask(Frame(1, fnIdentify)).has_value());
  ASSERT_EQ(sim.process.state(), QProcess::Running);
  sim.process.terminate();
  // Finish gives -1 for a process that died of the signal, so 0 shows that it caught SIGTERM and
  // ended by itself.
  EXPECT_EQ(sim.Finish(), 0);
  EXPECT_FALSE(LinkExists(sim.link));
}

TEST(KvrSim, AFileWhereTheLinkShouldGoIsLeftAlone) {
  Sim sim;
  {
    QFile file(sim.link);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
  }
  // Started directly because Launch waits for a path, and here the program has to stop without
  // serving one. It exits with 1, while bad arguments give 2.
  sim.process.start(KVR_SIM_PATH, {"--pty", sim.link, "--device", "1"});
  EXPECT_EQ(sim.Finish(), 1);
  QFile file(sim.link);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("keep me"));
}

TEST(KvrSim, FaultyCommandsAreReportedAndChangeNothing) {
  Sim sim;
  ASSERT_TRUE(sim.Start({"--device", "5"}));
  const struct {
    const char* command;
    const char* says;
  } cases[] = {
      {"frobnicate", "unknown command 'frobnicate'"},
      {"alarm 5", "unknown command 'alarm 5'"},
      {"alarm 9 1", "no controller at address '9'"},
      {"alarm 5 0x1zz", "'0x1zz' is not a 32-bit word"},
      {"mute", "unknown command 'mute'"},
      {"mute five", "no controller at address 'five'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    sim.process.write(QByteArray(c.command) + "\n");
    const std::optional<QByteArray> error = sim.NextErrorLine();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(c.says)) << error->data();
  }
  // The word is still zero: taking only the readable start of 0x1zz, for instance, would have left
  // 1 here.
  EXPECT_EQ(sim.ReadWord(5, scopera::regAlarmWord), std::optional<uint32_t>(0));
  EXPECT_TRUE(sim.Ask(Frame(5, fnIdentify)).has_value()) << "still answering";
}

TEST(KvrSim, VerboseSaysWhatBecameOfEachRequest) {
  Sim sim;
  ASSERT_TRUE(sim.Start({"--verbose", "--device", "5"}));
  const struct {
    QByteArray frame;
    const char* line;
  } cases[] = {
      {Frame(5, fnIdentify), "addr 5 fn 0x41 answered"},
      {ReadFrame(5, fnReadHolding, 0x1234, 1), "addr 5 fn 0x03 exception 2"},
      {Frame(9, fnIdentify), "addr 9 fn 0x41 no such device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    sim.Write(c.frame);
    EXPECT_TRUE(sim.WaitForLine(c.line));
  }
  ASSERT_TRUE(sim.Do("mute 5", "ok mute 5"));
  // The address exists but is muted, so the request gets its own wording and not the "no such
  // device" of address 9.
  sim.Write(Frame(5, fnIdentify));
  EXPECT_TRUE(sim.WaitForLine("addr 5 fn 0x41 muted"));
}

TEST(KvrSim, AnswersLateAndTwiceWhenAsked) {  // #13
  Sim sim;
  // The first answer is plain, the second comes 0.3 s late and the third twice. The test depends
  // on sending exactly three requests in this order.
  ASSERT_TRUE(sim.Start({"--verbose", "--late-every", "2", "--late-by", "0.3", "--twice-every", "3",
                         "--device", "5"}));
  ASSERT_TRUE(sim.Ask(Frame(5, fnIdentify)).has_value());
  EXPECT_TRUE(sim.WaitForLine("addr 5 fn 0x41 answered"));
  sim.Write(Frame(5, fnIdentify));
  // Stops listening after 100 ms, well before the 300 ms are over, so the late answer is still to
  // come for NextFrame.
  EXPECT_TRUE(sim.Read(100).isEmpty()) << "the second answer is late";
  EXPECT_TRUE(Decode(sim.NextFrame(3000)).has_value());
  EXPECT_TRUE(sim.WaitForLine("addr 5 fn 0x41 answered late 300 ms"));
  const QByteArray frame = Frame(5, fnIdentify);
  sim.Write(frame);
  const QByteArray first = sim.NextFrame();
  const QByteArray copy = sim.NextFrame();
  ASSERT_TRUE(Decode(first).has_value());
  EXPECT_EQ(copy, first) << "the third answer comes twice";
  EXPECT_TRUE(sim.WaitForLine("addr 5 fn 0x41 answered twice"));
}

TEST(KvrSim, ServesAnExistingTerminalWithSerial) {
  scopera::testing::PtyPair pty;
  ASSERT_TRUE(pty.Ok());
  Sim sim;
  // Launch and not Start: there is no link to open, so fd stays -1 and the frames go through the
  // other end of the pty pair.
  ASSERT_TRUE(sim.Launch({"--serial", pty.SlavePath(), "--device", "3:32"}));
  EXPECT_EQ(QString::fromLocal8Bit(sim.slavePath), pty.SlavePath());
  pty.Write(Frame(3, fnIdentify));
  // The length of an identify answer in text: a colon, two digits each for address, function and
  // checksum, 28 digits for 14 data bytes, and CR LF, so 1 + 6 + 28 + 2 = 37.
  const auto answer = Decode(pty.Read(37));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->Addr, 3);
  EXPECT_EQ(answer->Byte(1), 32);
}

TEST(KvrSim, HelpDocumentsEveryOptionAndCommand) {
  QProcess process;
  process.start(KVR_SIM_PATH, {"--help"});
  ASSERT_TRUE(process.waitForFinished(5000));
  EXPECT_EQ(process.exitCode(), 0);
  const QByteArray help = process.readAllStandardOutput();
  // A new option or command has to be added here as well, as the list is not derived from the
  // program.
  for (const char* word : {"--pty LINK",   "--serial PATH",   "--device ADDR[:MODEL[:VERSION]]",
                           "--plant FILE", "--modem",         "--seed N",
                           "--verbose",    "--delay MS",      "--late-every N",
                           "--late-by S",  "--twice-every N", "alarm ADDR WORD",
                           "mute ADDR",    "unmute ADDR",     "garbage",
                           "quit",         "AlarmAfter",      "MuteEvery",
                           "[Device",      "MODEMax",         "[GEAR=2]"}) {
    EXPECT_TRUE(help.contains(word)) << word;
  }
}

TEST(KvrSim, BadArgumentsStopItWithAReason) {
  QTemporaryDir dir;
  const QString link = dir.filePath("link");
  const struct {
    QStringList args;
    // A part of the message that names the argument at fault, so a row cannot pass because of some
    // other complaint. "1,5" is in the table because a decimal comma has to be refused and not
    // read as 1.
    const char* says;
  } cases[] = {
      {{"--device", "1"}, "--pty or --serial"},
      {{"--pty", link, "--serial", "/dev/null"}, "--pty or --serial"},
      {{"--pty", link, "--device", "0"}, "--device 0"},
      {{"--pty", link, "--device", "5:x"}, "--device 5:x"},
      {{"--pty", link, "--device", "5", "--device", "5:240"}, "address 5 is given twice"},
      {{"--pty", link, "--plant", dir.filePath("none.ini")}, "cannot read"},
      {{"--pty", link, "--seed", "x"}, "--seed"},
      {{"--pty", link, "--delay", "-1"}, "--delay"},
      {{"--pty", link, "--late-every", "x"}, "--late-every"},
      {{"--pty", link, "--late-by", "-1"}, "--late-by"},
      {{"--pty", link, "--late-by", "1,5"}, "--late-by"},
      {{"--pty", link, "--twice-every", "-2"}, "--twice-every"},
      {{"--tcp", "0", "--twice-every", "2"}, "--twice-every needs --pty or --serial"},
      {{"--pty", link, "--bogus"}, "bogus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcess process;
    process.start(KVR_SIM_PATH, c.args);
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().contains(c.says));
    // The arguments are checked before the link is made, so a refused start leaves nothing behind
    // for the next row, which uses the same path.
    EXPECT_FALSE(LinkExists(link));
  }
}

}  // namespace
}  // namespace kvrsim
