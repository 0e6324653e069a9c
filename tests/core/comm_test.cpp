// The serial port on a real tty: a pseudo-terminal whose master side plays the line.

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>

#include "link/rs232.h"
#include "platform/message_pump.h"
#include "platform/program_folder.h"
#include "support/pty_pair.h"
#include "support/temp_home.h"

namespace scopera {
namespace {

using testing::PtyPair;
using testing::TempHome;

// Drives TComm over a pseudo-terminal: TComm opens the slave as COM5 while PtyPair acts as the far
// end of the line. SetUp joins the two by writing the slave path to ports.map, which has to be
// there before Open turns the number into a device. Received bytes and the loss of the line are
// reported from the message loop, so the tests that wait for them call PumpFor or PumpUntil
// instead of sleeping. home is declared first, so the folder that holds ports.map exists before
// the port is built and outlives it.
class Comm : public ::testing::Test {
 protected:
  // A fatal failure here keeps gtest from running the test body. That covers the ASSERT inside
  // MapPort too: it only returns from MapPort, but the failure is on record when SetUp ends.
  void SetUp() override {
    ASSERT_TRUE(pty.Ok());
    MapPort(5, pty.SlavePath());
    comm.SetPort(5);
    comm.OnLog = [this](const QString& text) { logged.append(text); };
  }

  // Append creates the file on the first call and lets a later call add COM6 beside COM5. The
  // QFile closes when it goes out of scope, so the line is written before an Open that follows.
  void MapPort(int number, const QString& path) {
    QFile map(LibraryDir() + "ports.map");
    ASSERT_TRUE(map.open(QIODevice::Append));
    map.write(QString("COM%1=%2\n").arg(number).arg(path).toUtf8());
  }

  TempHome home;
  PtyPair pty;
  TComm comm;
  QStringList logged;
};

TEST_F(Comm, PortNumberIsOneToTwentyFourAndOnlyWhileClosed) {
  comm.SetPort(0);
  EXPECT_EQ(comm.Port(), 5);
  comm.SetPort(25);
  EXPECT_EQ(comm.Port(), 5);
  comm.SetPort(24);
  EXPECT_EQ(comm.Port(), 24);
  comm.SetPort(5);
  ASSERT_TRUE(comm.Open());
  comm.SetPort(7);
  EXPECT_EQ(comm.Port(), 5) << "no change while open";
}

// The second Open returns false although the port is open, so false alone does not mean closed;
// Connected tells that.
TEST_F(Comm, OpenTwiceKeepsThePortOpen) {
  ASSERT_TRUE(comm.Open());
  EXPECT_FALSE(comm.Open());
  EXPECT_TRUE(comm.Connected());
  comm.Close();
  EXPECT_FALSE(comm.Connected());
  EXPECT_TRUE(comm.Open()) << "a closed port opens again";
}

TEST_F(Comm, OpeningRaisesOneLineEventWithAllBits) {
  std::vector<std::pair<uint32_t, uint32_t>> events;
  comm.OnCommEvent = [&](uint32_t e, uint32_t s) { events.emplace_back(e, s); };
  ASSERT_TRUE(comm.Open());
  // Pumping gives a late or repeated event time to turn up, so a size of one means that opening
  // raises just one.
  PumpFor(50);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, 0xFFFFFFFFu);
  EXPECT_EQ(events[0].second, 0u) << "a pty has no modem lines";
  EXPECT_TRUE(comm.Connected()) << "no modem lines is no reason to close";
}

TEST_F(Comm, ReadWithNothingWaitingReturnsZeroAtOnce) {
  char buffer[16];
  EXPECT_EQ(comm.Read(buffer, 16), 0) << "closed";
  ASSERT_TRUE(comm.Open());
  EXPECT_EQ(comm.Read(buffer, 16), 0);
}

TEST_F(Comm, BytesTravelBothWays) {
  QByteArray received;
  comm.OnCharReceived = [&](int waiting) {
    EXPECT_GT(waiting, 0);
    char buffer[64];
    int n;
    while ((n = comm.Read(buffer, sizeof buffer)) > 0) received.append(buffer, n);
  };
  ASSERT_TRUE(comm.Open());
  // A colon, six hex digits, CR and LF make 9 bytes. The last pair is the checksum: 05 + 41 + BA
  // is 100 hex, so the low byte of the sum is zero.
  EXPECT_EQ(comm.Write(":0541BA\r\n"), 9);
  EXPECT_EQ(pty.Read(9), ":0541BA\r\n");
  pty.Write(":05410017\r\n");
  ASSERT_TRUE(PumpUntil([&] { return received.size() >= 11; }, 2000));
  EXPECT_EQ(received, ":05410017\r\n");
  EXPECT_EQ(comm.Write("x"), 1);
  comm.Close();
  EXPECT_EQ(comm.Write("x"), 0) << "a closed port writes nothing";
}

// The first call drains five bytes, writes six more and pumps inside the handler, which would
// enter it again if the port did not hold notifications back. The six must then be reported after
// the handler returns, which gives two calls, a depth of one and 11 bytes.
TEST_F(Comm, NoSecondNotificationWhileOneIsHandled) {
  int depth = 0, maxDepth = 0, calls = 0;
  QByteArray received;
  comm.OnCharReceived = [&](int) {
    ++calls;
    maxDepth = std::max(maxDepth, ++depth);
    char buffer[64];
    int n;
    while ((n = comm.Read(buffer, sizeof buffer)) > 0) received.append(buffer, n);
    if (calls == 1) {
      pty.Write("second");
      PumpFor(100);  // a handler that waits, as the link's do
    }
    --depth;
  };
  ASSERT_TRUE(comm.Open());
  pty.Write("first");
  ASSERT_TRUE(PumpUntil([&] { return received.size() >= 11; }, 2000));
  EXPECT_EQ(maxDepth, 1);
  EXPECT_EQ(received, "firstsecond");
  EXPECT_EQ(calls, 2) << "what arrived meanwhile is told afterwards";
}

TEST_F(Comm, FlowControlReadsBackFromTheFlagWord) {
  struct Case {
    TFlowControl set;
    uint32_t flagWord;
  } cases[] = {
      {cfcHardware, 0x2015},
      {cfcXonXoff, 0x0311},
      {cfcNone, 0x0011},  // DTR stays enabled, every handshake off
  };
  // One port goes through the rows in turn, so a row also shows that the bits of the mode before
  // are cleared: from 0x2015 to 0x0311 the bits 0x2000 and 0x0004 go.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    comm.SetFlowControl(c.set);
    EXPECT_EQ(comm.FlowControl(), c.set);
    EXPECT_EQ(comm.FlagWord(), c.flagWord);
  }
  comm.SetParity(cpEVEN);
  comm.SetFlowControl(cfcHardware);
  EXPECT_EQ(comm.FlagWord(), 0x2017u) << "the parity flag survives a change of flow control";
  comm.SetParity(cpNONE);
  EXPECT_EQ(comm.FlagWord(), 0x2015u);
}

TEST_F(Comm, LineSettingsKeepTheirRules) {
  // Counting through the enum works only while its values are consecutive, and the 15 below must
  // stay outside them.
  for (int r = cbr110; r <= cbr256000; ++r) {
    comm.SetBaudRate(TBaudRate(r));
    EXPECT_EQ(comm.BaudRate(), r);
  }
  comm.SetBaudRate(cbr9600);
  comm.SetBaudRate(TBaudRate(15));
  EXPECT_EQ(comm.BaudRate(), cbr9600) << "outside the list: unchanged";
  struct Case {
    int set, stays;
  } sizes[] = {{7, 7}, {3, 3}, {8, 8}, {2, 8}, {9, 8}};
  // A refused size leaves the one before it, so the order of the rows counts: 2 and 9 both read
  // back as the 8 of the third row.
  for (const auto& c : sizes) {
    comm.SetByteSize(c.set);
    EXPECT_EQ(comm.ByteSize(), c.stays) << c.set;
  }
  // Unlike the baud rate, which keeps its old value, an unknown number of stop bits is turned into
  // a valid one.
  comm.SetStopBits(TStopBits(7));
  EXPECT_EQ(comm.StopBits(), csbTWO) << "anything else is two";
  comm.SetInBufSize(0);
  EXPECT_EQ(comm.InBufSize(), 2048);
  comm.SetOutBufSize(4096);
  EXPECT_EQ(comm.OutBufSize(), 4096);
  // Applied to the open port at once, and a pty takes them.
  ASSERT_TRUE(comm.Open());
  comm.SetBaudRate(cbr19200);
  comm.SetParity(cpODD);
  EXPECT_TRUE(comm.Connected());
}

TEST_F(Comm, MissingOrBusyDeviceFailsAndSaysWhy) {
  MapPort(6, home.Path("no-such-tty"));
  TComm missing;
  QStringList why;
  missing.OnLog = [&](const QString& text) { why.append(text); };
  missing.SetPort(6);
  EXPECT_FALSE(missing.Open());
  EXPECT_FALSE(missing.Connected());
  ASSERT_EQ(why.size(), 1);
  EXPECT_TRUE(why[0].startsWith("COM6 (")) << why[0].toStdString();
  EXPECT_FALSE(why[0].endsWith("No error")) << "the reason itself";

  // comm now holds the slave, so a second TComm on the same number must fail without disturbing
  // it.
  ASSERT_TRUE(comm.Open());
  TComm second;
  second.OnLog = [&](const QString& text) { why.append(text); };
  second.SetPort(5);
  EXPECT_FALSE(second.Open()) << "the port is in use";
  EXPECT_EQ(why.size(), 2);
  EXPECT_TRUE(comm.Connected());

  TComm unmapped;
  unmapped.OnLog = [&](const QString& text) { why.append(text); };
  unmapped.SetPort(24);
  EXPECT_FALSE(unmapped.Open());
}

// Takes from this thread root's power to open a file whatever its permission bits, and gives
// it back at the end of the scope (capabilities belong to a thread; the permitted set keeps
// them). A user who is not root never had that power.
class WithoutFileOverride {
 public:
  // header_.pid stays zero, which means the calling thread. If capget fails, dropped_ stays false
  // and the destructor changes nothing.
  WithoutFileOverride() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    // Version 3 splits the capabilities over two 32-bit words; both of these have numbers below 32
    // and so lie in word 0. The effective set alone is cut.
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutFileOverride() {
    if (dropped_) syscall(SYS_capset, &header_, saved_);
  }
  WithoutFileOverride(const WithoutFileOverride&) = delete;
  WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

TEST_F(Comm, PortThatRefusesTheUserSaysToJoinDialout) {  // #18
  const QByteArray slave = QFile::encodeName(pty.SlavePath());
  struct stat before {};
  ASSERT_EQ(stat(slave.constData(), &before), 0);
  ASSERT_EQ(chmod(slave.constData(), 0), 0);
  bool opened = true;
  {
    WithoutFileOverride user;
    opened = comm.Open();
  }
  // The mode goes back before the assertions, since a failed ASSERT leaves the function and the
  // Open further down needs the device. The mask keeps the permission bits of st_mode and drops
  // the file type.
  chmod(slave.constData(), before.st_mode & 07777);
  EXPECT_FALSE(opened);
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged[0].startsWith("COM5 (" + pty.SlavePath() + "): ")) << logged[0].toStdString();
  EXPECT_TRUE(logged[0].contains("add the user to the group dialout")) << logged[0].toStdString();

  // A missing device and a busy one are other faults, with no such advice.
  MapPort(6, home.Path("no-such-tty"));
  TComm missing;
  missing.OnLog = [this](const QString& text) { logged.append(text); };
  missing.SetPort(6);
  EXPECT_FALSE(missing.Open());
  ASSERT_TRUE(comm.Open());
  TComm second;
  second.OnLog = [this](const QString& text) { logged.append(text); };
  second.SetPort(5);
  EXPECT_FALSE(second.Open());
  ASSERT_EQ(logged.size(), 3);
  for (int i = 1; i < 3; ++i) {
    SCOPED_TRACE(logged[i].toStdString());
    EXPECT_FALSE(logged[i].contains("dialout"));
  }
}

TEST_F(Comm, LostLineClosesThePort) {
  std::vector<uint32_t> errors;
  comm.OnCommError = [&](uint32_t e) { errors.push_back(e); };
  comm.OnCharReceived = [&](int) {
    char buffer[64];
    while (comm.Read(buffer, sizeof buffer) > 0) {
    }
  };
  ASSERT_TRUE(comm.Open());
  pty.CloseMaster();
  EXPECT_TRUE(PumpUntil([&] { return !comm.Connected(); }, 3000));
  ASSERT_EQ(logged.size(), 1) << "reported once, not once per failed read";
  EXPECT_TRUE(logged[0].startsWith("COM5 (" + pty.SlavePath() + "): "));
  // Connected can turn false before the error reaches OnCommError, so the loop runs a little
  // longer.
  PumpFor(50);
  ASSERT_FALSE(errors.empty());
  EXPECT_TRUE(errors[0] == QSerialPort::ReadError || errors[0] == QSerialPort::ResourceError)
      << errors[0];
}

// Modem lines come from a stand-in, as a pty has none.
class FakeLines : public TModemLines {
 public:
  bool Read(uint32_t* status) override {
    *status = Status;
    return true;
  }
  uint32_t Status = 0;
};

TEST_F(Comm, ModemLineChangesBecomeLineEvents) {
  FakeLines lines;
  comm.SetModemLines(&lines);
  comm.SetEventMask(cevRING | cevRLSD | cevRXCHAR);
  std::vector<std::pair<uint32_t, uint32_t>> events;
  comm.OnCommEvent = [&](uint32_t e, uint32_t s) { events.emplace_back(e, s); };
  // Set before Open, because the opening event carries the status found then.
  lines.Status = MS_CTS_ON;
  ASSERT_TRUE(comm.Open());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::make_pair(0xFFFFFFFFu, uint32_t(MS_CTS_ON)));

  // Ring is reported when it starts but not when it ends, carrier on both changes. The rows run on
  // from one another, so the third is a change of CTS alone.
  struct Step {
    const char* name;
    uint32_t lines;
    uint32_t event;  // 0: none expected
  } steps[] = {
      {"ring starts", MS_CTS_ON | MS_RING_ON, cevRING},
      {"ring ends", MS_CTS_ON, 0},
      {"CTS is not asked for", 0, 0},
      {"carrier comes", MS_RLSD_ON, cevRLSD},
      {"carrier goes", 0, cevRLSD},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    events.clear();
    lines.Status = s.lines;
    // Three poll periods, so that a single event also shows that unchanged lines are not reported
    // again.
    PumpFor(3 * TComm::kLinePollMs);
    if (s.event == 0) {
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].first, s.event);
      EXPECT_EQ(events[0].second, s.lines);
    }
  }
}

}  // namespace
}  // namespace scopera
