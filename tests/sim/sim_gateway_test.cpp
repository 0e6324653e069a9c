// The simulated Nexoda gateway over loopback TCP: frames and commands in any pieces, every
// command's answers and refusals, a client that misbehaves; then the kvr-sim program with --tcp.

#include "sim_gateway.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <climits>
#include <optional>

#include "devices/device.h"
#include "link/srv_cmd.h"
#include "platform/message_pump.h"
#include "sim/sim_frames.h"

namespace kvrsim {
namespace {

using scopera::fnIdentify;
using scopera::kGatewaySettings;
using scopera::PumpFor;
using scopera::PumpUntil;
using scopera::TKVRCommand;
using scopera::TSrvCmd;
using testing::Decode;
using testing::DoubleWord;
using testing::Frame;
using testing::ReadFrame;

// Function-local copies would serve as well, since no test changes these. Each is nine characters:
// the colon, three pairs for address, function and checksum, then CR LF. Tests that cut or spoil a
// frame count on that layout.
const QByteArray kIdentify1 = Frame(1, fnIdentify);
const QByteArray kIdentify5 = Frame(5, fnIdentify);

// Takes ints so that values above 127, such as 0xAA, need no cast at the call. Zero bytes are
// kept, because each value is appended as one char and nothing treats the array as a C string.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  for (int v : values) bytes.append(char(v));
  return bytes;
}

TSrvCmd Command(uint8_t code, uint32_t param, const QByteArray& data = {}) {
  TSrvCmd c;
  c.Code = code;
  c.Param = param;
  c.SetData(data);
  return c;
}

// A read of a settings row, asking for the row's length as the administration dialog does.
TSrvCmd SettingRead(int row) {
  // The wanted length travels as a single data byte, so a request for the four-byte IP address
  // carries one byte of value 4.
  return Command(scopera::scRead, kGatewaySettings[row].Address,
                 QByteArray(1, char(kGatewaySettings[row].Length)));
}

// A refusal: the request's code with bit 7 set, its parameter, no data.
::testing::AssertionResult Refused(const std::optional<TSrvCmd>& answer, uint8_t code,
                                   uint32_t param) {
  if (!answer) return ::testing::AssertionFailure() << "no answer";
  // A refusal can be told from an acceptance only while request codes stay below 0x80: 0x7F comes
  // back as 0xFF, but a code with bit 7 already set would look the same either way.
  if (answer->Code != (code | 0x80) || answer->Param != param || answer->Size() != 0)
    return ::testing::AssertionFailure() << "code " << int(answer->Code) << " param "
                                         << answer->Param << " size " << answer->Size();
  return ::testing::AssertionSuccess();
}

// Accepted: the request's own code and parameter.
::testing::AssertionResult Accepted(const std::optional<TSrvCmd>& answer, uint8_t code,
                                    uint32_t param) {
  if (!answer) return ::testing::AssertionFailure() << "no answer";
  // The answer's data is not looked at here, so a caller that expects a value, text or slot must
  // check it separately.
  if (answer->Code != code || answer->Param != param)
    return ::testing::AssertionFailure()
           << "code " << int(answer->Code) << " param " << answer->Param;
  return ::testing::AssertionSuccess();
}

// The station's end of the connection. Every wait pumps the event loop, so a gateway in this
// process keeps serving meanwhile.
class Client {
 public:
  bool Connect(uint16_t port) {
    // connectToHost only starts the connection. The pumped wait that follows lets a gateway in the
    // same thread accept it, which a blocking wait would prevent.
    socket.connectToHost(QHostAddress::LocalHost, port);
    return PumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000);
  }
  bool Closed(int timeoutMs = 2000) {
    return PumpUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                     timeoutMs);
  }

  void Write(const QByteArray& bytes) {
    socket.write(bytes);
    // Without the flush the bytes would stay in the socket's buffer until the event loop next
    // runs, and consecutive writes could leave together. Tests that cut a message into pieces rely
    // on each piece going out separately.
    socket.flush();
  }

  // What came, once `atLeast` bytes are in or the time is up.
  QByteArray Read(int atLeast, int timeoutMs = 2000) {
    PumpUntil(
        [&] {
          // New bytes are added behind whatever an earlier NextFrame or NextAnswer left over, so
          // the leftovers count towards atLeast and come first in the result.
          rx_ += socket.readAll();
          return rx_.size() >= atLeast;
        },
        timeoutMs);
    // Hands over everything received and empties the buffer, also when the time ran out with fewer
    // than atLeast bytes. The result can be longer than asked for as well.
    return std::exchange(rx_, QByteArray());
  }
  // No answer reaches INT_MAX bytes, so this always waits the whole time and returns whatever
  // came. It consumes those bytes: a frame that arrives during the wait is not seen by a later
  // NextFrame.
  QByteArray Quiet(int ms) { return Read(INT_MAX, ms); }

  // The next text up to CR LF; empty when none comes in time.
  QByteArray NextFrame(int timeoutMs = 2000) {
    QByteArray frame;
    PumpUntil(
        [&] {
          rx_ += socket.readAll();
          const int end = int(rx_.indexOf("\r\n"));
          if (end < 0) return false;
          // The CR LF stays on the frame because Decode rejects a text without it. Bytes behind it
          // remain in the buffer, so two answers that arrive together are returned by two calls.
          frame = rx_.left(end + 2);
          rx_.remove(0, end + 2);
          return true;
        },
        timeoutMs);
    return frame;
  }
  // Gives nothing both when no answer came in time and when the answer is not a valid frame. It
  // takes the next frame in the buffer, so earlier answers must have been read before it is
  // called.
  std::optional<TKVRCommand> Ask(const QByteArray& frame) {
    Write(frame);
    return Decode(NextFrame());
  }

  // The next command answer, exactly as long as its header says, decoded as the station does.
  std::optional<TSrvCmd> NextAnswer(int timeoutMs = 2000) {
    std::optional<TSrvCmd> answer;
    PumpUntil(
        [&] {
          rx_ += socket.readAll();
          if (rx_.size() < TSrvCmd::kHeaderSize) return false;
          // Bytes 1 and 2 hold the data length, low byte first. A 25-character date has 25 and 0
          // there, making 8 + 25 = 33 bytes in all. The uchar casts keep a length byte above 127
          // from turning negative.
          const int size = TSrvCmd::kHeaderSize + (uchar(rx_[1]) | uchar(rx_[2]) << 8);
          if (rx_.size() < size) return false;
          TSrvCmd c;
          // A packet that does not decode is still removed and ends the wait, so the caller gets
          // an empty answer at once and the next call starts at the following packet.
          if (c.Decode(rx_.left(size))) answer = c;
          rx_.remove(0, size);
          return true;
        },
        timeoutMs);
    return answer;
  }
  std::optional<TSrvCmd> Exchange(const TSrvCmd& request) {
    Write(request.Encode());
    return NextAnswer();
  }

  // Public because one test watches bytesToWrite to learn when everything has been handed to the
  // system.
  QTcpSocket socket;

 private:
  // Received but not yet returned bytes, shared by Read, NextFrame and NextAnswer. This is what
  // lets a test read a command answer and then a frame from the same stream without losing
  // anything between them.
  QByteArray rx_;
};

// Each test gets a fresh plant with controllers 1 and 5, a gateway in this process and one client
// already connected. Settings, memory and date therefore start from their initial values every
// time, whatever another test wrote.
class Gateway : public ::testing::Test {
 protected:
  Gateway() {
    TPlantConfig config;
    // The result is dereferenced without a check, so each spec listed here must be one that
    // ParseDeviceSpec accepts. The 240 and 31 given for controller 5 are what its identification
    // answer must later report.
    for (const char* spec : {"1", "5:240:31"})
      config.Devices.push_back(*ParseDeviceSpec(spec, nullptr));
    plant = std::make_unique<TSimPlant>(config, 1);
    gateway = std::make_unique<TSimGateway>(*plant);
    // Without a delay an answer is due at once, which lets the tests use short silent waits as
    // proof that nothing more is coming. A test about timing sets its own delay.
    gateway->AnswerDelayMs = 0;
    QString error;
    // Port 0 lets the system pick a free port, so test runs side by side do not collide. Port()
    // then tells which one it was.
    EXPECT_TRUE(gateway->Listen(0, &error)) << error.toStdString();
    EXPECT_NE(gateway->Port(), 0);
    EXPECT_TRUE(client.Connect(gateway->Port()));
    // The client's socket can report itself connected before the gateway has accepted it. Waiting
    // for the gateway's side as well means that a test may call Drop or Send as its first step.
    EXPECT_TRUE(PumpUntil([&] { return gateway->HasClient(); }, 2000));
  }

  // Every settings row as the administration dialog shows it.
  QStringList SettingTexts() {
    QStringList texts;
    // Makes one round trip per row. A row without an answer still adds an entry, so the list keeps
    // the order and length of kGatewaySettings and can be compared as a whole.
    for (int row = 0; row < int(kGatewaySettings.size()); ++row) {
      const std::optional<TSrvCmd> answer = client.Exchange(SettingRead(row));
      texts.append(answer ? scopera::SettingText(kGatewaySettings[row], *answer) : "no answer");
    }
    return texts;
  }

  // The gateway is built on a reference to the plant. Members are destroyed in reverse order, so
  // the client goes first, then the gateway, and the plant outlives both.
  std::unique_ptr<TSimPlant> plant;
  std::unique_ptr<TSimGateway> gateway;
  Client client;
};

// The order is that of kGatewaySettings, because tests use the row number as the index into both.
// A row added there needs its text added here at the same place.
const QStringList kDefaultTexts = {
    "192.168.1.100", "255.255.255.0", "192.168.1.1", "001A2B3C4D5E", "1", "Nie"};

TEST_F(Gateway, FrameInPiecesIsAnsweredOnceEndingInCrLf) {
  // The last cut falls between CR and LF.
  const QByteArray pieces[] = {kIdentify5.left(1), kIdentify5.mid(1, 2), kIdentify5.mid(3, 3),
                               kIdentify5.mid(6, kIdentify5.size() - 7), kIdentify5.right(1)};
  // The nine characters are cut into 1, 2, 3, 2 and 1. Pumping after each piece lets the gateway
  // see it alone, so it has to keep an unfinished frame across several reads, including a CR whose
  // LF has not come yet.
  for (const QByteArray& piece : pieces) {
    client.Write(piece);
    PumpFor(15);
  }
  const QByteArray answer = client.NextFrame();
  ASSERT_TRUE(answer.endsWith("\r\n"));
  const std::optional<TKVRCommand> decoded = Decode(answer);
  ASSERT_TRUE(decoded.has_value()) << answer.data();
  EXPECT_EQ(decoded->Addr, 5);
  EXPECT_EQ(decoded->Cmd, fnIdentify);
  EXPECT_EQ(decoded->Byte(1), 240);
  EXPECT_EQ(decoded->Byte(3), 31);
  // Silence afterwards is what proves "once": a gateway that answered an early piece as well would
  // have sent more.
  EXPECT_TRUE(client.Quiet(50).isEmpty());
}

TEST_F(Gateway, TwoFramesInOneSegmentAreAnsweredInOrder) {
  client.Write(kIdentify5 + kIdentify1);
  const std::optional<TKVRCommand> first = Decode(client.NextFrame());
  const std::optional<TKVRCommand> second = Decode(client.NextFrame());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Addr, 5);
  EXPECT_EQ(second->Addr, 1);
  EXPECT_TRUE(client.Quiet(50).isEmpty());
}

TEST_F(Gateway, LateAnswerHoldsUpTheAnswersBehindIt) {  // #13
  // With every second answer late, the first request is answered promptly, the second waits 300 ms
  // and the third is not delayed by itself.
  gateway->Pacing.LateEvery = 2;
  gateway->Pacing.LateByMs = 300;
  ASSERT_TRUE(client.Ask(kIdentify1).has_value());
  client.Write(kIdentify5);  // the second answer is late ...
  client.Write(kIdentify1);  // ... and the third, due at once, comes after it
  // The 100 ms lie well inside the 300 ms delay. If the third answer overtook the late one it
  // would show up here, so silence proves that it is being held back.
  EXPECT_TRUE(client.Quiet(100).isEmpty());
  const auto first = Decode(client.NextFrame(3000));
  const auto second = Decode(client.NextFrame(3000));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Addr, 5);
  EXPECT_EQ(second->Addr, 1);
}

TEST_F(Gateway, ARequestNobodyAnswersGetsNothingBack) {
  QByteArray badChecksum = kIdentify5;
  // Counting back three from the end skips CR LF and lands on the last checksum digit. Changing
  // '0' to '1' and any other digit to '0' always alters it yet leaves a valid digit, so only the
  // checksum is wrong.
  badChecksum[badChecksum.size() - 3] = badChecksum[badChecksum.size() - 3] == '0' ? '1' : '0';
  const struct {
    const char* name;
    QByteArray frame;
    bool mute5;
  } cases[] = {
      {"nobody at the address", Frame(9, fnIdentify), false},
      {"bad checksum", badChecksum, false},
      {"muted controller", kIdentify5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The controller is muted only for the silent part and then released, because the follow-up
    // request goes to the same address 5 and must be answered.
    plant->Find(5)->Muted = c.mute5;
    client.Write(c.frame);
    EXPECT_TRUE(client.Quiet(150).isEmpty());
    plant->Find(5)->Muted = false;
    const std::optional<TKVRCommand> next = client.Ask(kIdentify5);
    ASSERT_TRUE(next.has_value()) << "the next request is served";
    EXPECT_EQ(next->Addr, 5);
  }
}

TEST_F(Gateway, CommandIsTakenByItsLengthWhateverBytesItCarries) {
  // A block holding line ends and a whole frame text: cut at CR LF, it would be answered as one.
  const QByteArray data = "\r\n" + kIdentify1 + QByteArray("\r\n$\x01\x00\x12", 6);
  const struct {
    const char* name;
    uint32_t param;
    std::function<QByteArrayList(const QByteArray&)> cut;  // the packet and a frame after it
  } cases[] = {
      {"whole, a frame in the same segment", 0x1000,
       [](const QByteArray& p) { return QByteArrayList{p + kIdentify5}; }},
      {"cut in the header and at its line ends", 0x2000,
       [](const QByteArray& p) {
         QByteArrayList pieces{p.left(2), p.mid(2, 5)};
         int from = 7;
         // The search starts at byte 7, the last of the header. In this 25-byte packet the pieces
         // become bytes 7-9, 10-18, 19-20 and 21-24. The second of them is exactly the embedded
         // request to controller 1, the piece most likely to be mistaken for a real frame.
         for (int end = int(p.indexOf("\r\n", from)); end >= 0;
              end = int(p.indexOf("\r\n", from))) {
           pieces.append(p.mid(from, end + 2 - from));
           from = end + 2;
         }
         pieces.append(p.mid(from));
         pieces.append(kIdentify5);
         return pieces;
       }},
      {"byte by byte", 0x3000,
       [](const QByteArray& p) {
         QByteArrayList pieces;
         for (char c : p) pieces.append(QByteArray(1, c));
         pieces.append(kIdentify5);
         return pieces;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes to its own address, so a block stored by an earlier case cannot make a
    // later comparison succeed.
    for (const QByteArray& piece : c.cut(Command(scopera::scWriteBlock, c.param, data).Encode())) {
      client.Write(piece);
      PumpFor(2);
    }
    EXPECT_TRUE(Accepted(client.NextAnswer(), scopera::scWriteBlock, c.param));
    EXPECT_EQ(gateway->Memory().mid(int(c.param), int(data.size())), data);
    // The next text must come from controller 5. An answer from controller 1 would mean that the
    // frame inside the block had been carried out as a request.
    const std::optional<TKVRCommand> frame = Decode(client.NextFrame());
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->Addr, 5) << "only the frame after the command is answered";
    EXPECT_TRUE(client.Quiet(50).isEmpty());
  }
}

TEST_F(Gateway, CommandAnswersCarryNoLineEnd) {
  client.Write(Command(scopera::scUpdateDate, 0).Encode());
  const QByteArray text = "Thu, 15 Jan 2026 10:30:00";
  // Built byte by byte instead of with Encode, so the layout is checked independently: '$', the
  // length 25 in two bytes, the code, four zero parameter bytes, then the text.
  const QByteArray expected = QByteArray("$") + char(text.size()) + '\0' +
                              char(scopera::scUpdateDate) + QByteArray(4, '\0') + text;
  EXPECT_EQ(client.Read(int(expected.size())), expected);
  EXPECT_TRUE(client.Quiet(50).isEmpty());
}

TEST_F(Gateway, SettingsReadAsTheirStartingValues) {
  for (int row = 0; row < int(kGatewaySettings.size()); ++row) {
    SCOPED_TRACE(kGatewaySettings[row].Name);
    const std::optional<TSrvCmd> answer = client.Exchange(SettingRead(row));
    ASSERT_TRUE(Accepted(answer, scopera::scRead, kGatewaySettings[row].Address));
    EXPECT_EQ(answer->Size(), kGatewaySettings[row].Length);
    EXPECT_EQ(scopera::SettingText(kGatewaySettings[row], *answer), kDefaultTexts[row]);
  }
}

TEST_F(Gateway, ReadsOfAnythingButASettingOrAUserSlotAreRefused) {
  // Settings can be read only at their exact address with their exact length. User slots start at
  // 128 and are 32 bytes apart, so 144 lies in the middle of the first, and 128 + 256 = 384 is the
  // first address after the eighth.
  const struct {
    const char* name;
    uint32_t param;
    QByteArray data;
  } cases[] = {
      {"IP address, two bytes asked", 0x08, Bytes({2})},
      {"IP address, eight bytes asked", 0x08, Bytes({8})},
      {"IP address, no length", 0x08, {}},
      {"MAC address, four bytes asked", 0x00, Bytes({4})},
      {"inside the IP address", 0x0A, Bytes({2})},
      {"after the last setting", 0x2C, Bytes({1})},
      {"between user slots", 128 + 16, {}},
      {"beyond the last user slot", 128 + 32 * 8, {}},
      {"far away", 0x12345678, Bytes({4})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Refused(client.Exchange(Command(scopera::scRead, c.param, c.data)), scopera::scRead,
                        c.param));
  }
}

TEST_F(Gateway, UserSlotsListAnAdministratorAndAServiceAccount) {
  std::vector<scopera::TGatewayUser> users;
  for (int k = 0; k < scopera::kUserSlots; ++k) {
    SCOPED_TRACE(k);
    // The slots are read at 128, 160 and so on up to 352. Unlike a settings read, the request
    // carries no length byte, yet the answer is the full 32 bytes.
    const uint32_t slot = scopera::kUserSlotBase + scopera::kUserSlotSize * k;
    const std::optional<TSrvCmd> answer = client.Exchange(Command(scopera::scRead, slot));
    ASSERT_TRUE(Accepted(answer, scopera::scRead, slot));
    EXPECT_EQ(answer->Size(), 32);
    users.push_back(scopera::GatewayUserFromSlot(answer->Data()));
  }
  ASSERT_EQ(users.size(), 8u);
  EXPECT_TRUE(users[0].Valid);
  EXPECT_EQ(users[0].Login, "admin");
  EXPECT_EQ(users[0].LevelText(), "Administrator");
  EXPECT_TRUE(users[0].CanWrite);
  EXPECT_TRUE(users[1].Valid);
  EXPECT_EQ(users[1].Login, "serwis");
  // Level 2 has no name of its own, so the text shows the number, and the account has no right to
  // write.
  EXPECT_EQ(users[1].LevelText(), "Poziom = 2");
  EXPECT_FALSE(users[1].CanWrite);
  EXPECT_FALSE(users[2].Valid) << "the listing ends after two accounts";
}

TEST_F(Gateway, WrittenSettingsAreWhatLaterReadsReturn) {
  // Each value differs from the default of its row, so a write that was acknowledged but not
  // stored would be noticed.
  const QStringList values = {"10.0.0.7", "255.255.0.0", "10.0.0.1", "AABBCCDDEEF0", "0", "Tak"};
  for (int row = 0; row < int(kGatewaySettings.size()); ++row) {
    SCOPED_TRACE(kGatewaySettings[row].Name);
    TSrvCmd write = Command(scopera::scWriteSetting, kGatewaySettings[row].Address);
    // Fills the command's data from the text as the setting's row prescribes. The address was set
    // beforehand and decides where the gateway stores it.
    ASSERT_TRUE(scopera::SettingFromText(kGatewaySettings[row], values[row], &write));
    const std::optional<TSrvCmd> answer = client.Exchange(write);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->Code & 0x80, 0);
    const std::optional<TSrvCmd> read = client.Exchange(SettingRead(row));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(scopera::SettingText(kGatewaySettings[row], *read), values[row]);
  }
  // Reading all rows again after the last write catches a write that spilled into a neighbour,
  // which the check inside the loop would miss for rows already passed.
  EXPECT_EQ(SettingTexts(), values) << "each write kept to its own setting";
  QByteArray lock;
  ASSERT_TRUE(gateway->Setting(0x2B, &lock));
  // Looks at the stored byte itself: the text "Tak" is kept as 0xAA, not as 1.
  EXPECT_EQ(lock, Bytes({0xAA}));
}

TEST_F(Gateway, SettingWritesOfTheWrongLengthOrPlaceAreRefused) {
  // A write must have exactly the length of the setting, neither shorter nor longer, and user
  // slots cannot be written this way even with a full 32 bytes.
  const struct {
    const char* name;
    uint32_t param;
    QByteArray data;
  } cases[] = {
      {"IP address, three bytes", 0x08, Bytes({10, 0, 0})},
      {"IP address, five bytes", 0x08, Bytes({10, 0, 0, 7, 1})},
      {"MAC address, four bytes", 0x00, Bytes({1, 2, 3, 4})},
      {"HTTP lock, no byte", 0x2B, {}},
      {"authorization, two bytes", 0x2A, Bytes({1, 1})},
      {"no setting there", 0x04, Bytes({1, 2, 3, 4})},
      {"a user slot", 128, QByteArray(32, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Refused(client.Exchange(Command(scopera::scWriteSetting, c.param, c.data)),
                        scopera::scWriteSetting, c.param));
  }
  // Checked once after all the refusals: none of them may have stored part of its data, for
  // instance the first three bytes of an address.
  EXPECT_EQ(SettingTexts(), kDefaultTexts);
}

TEST_F(Gateway, EndOfUpdateSetsTheDateTheNextDateQueryReads) {
  // Asks the gateway anew on each call, so every comparison sees its present date. A refusal or
  // silence becomes the text "no answer", which matches no expected date.
  const auto date = [&] {
    const std::optional<TSrvCmd> answer = client.Exchange(Command(scopera::scUpdateDate, 0));
    return Accepted(answer, scopera::scUpdateDate, 0) ? answer->AsText() : QString("no answer");
  };
  EXPECT_EQ(date(), "Thu, 15 Jan 2026 10:30:00");
  const QByteArray update = "Mon, 01 Jan 2007 08:05:09";
  EXPECT_TRUE(
      Accepted(client.Exchange(Command(scopera::scEndUpdate, 0, update)), scopera::scEndUpdate, 0));
  EXPECT_EQ(date(), "Mon, 01 Jan 2007 08:05:09");
  EXPECT_EQ(gateway->LastUpdate(), QDateTime(QDate(2007, 1, 1), QTime(8, 5, 9)));

  // The refused texts cover an empty one, a different date format, a day that does not exist and a
  // plain word. The date set above must survive each of them.
  for (const char* text : {"", "2026-01-15 10:30:00", "Fri, 32 Jan 2027 10:00:00", "soon"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(
        Refused(client.Exchange(Command(scopera::scEndUpdate, 0, text)), scopera::scEndUpdate, 0));
    EXPECT_EQ(date(), "Mon, 01 Jan 2007 08:05:09") << "a text that is no date changes nothing";
  }
}

TEST_F(Gateway, UpdateBlocksLandInsideTheMemoryOrAreRefused) {
  const int size = TSimGateway::kMemorySize;
  ASSERT_EQ(size, 256 * 1024);
  // Steps of 7 give 256 different bytes before the pattern repeats, and each case has its own
  // seed. A block stored one address off, or left over from another case, therefore compares as
  // different.
  const auto block = [](int n, char seed) {
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i) bytes[i] = char(seed + i * 7);
    return bytes;
  };
  // A block may hold 1 to 512 bytes and must end inside the memory. From size - 512, 512 bytes
  // just fit; from size - 511 they end one byte too far. For 0xFFFFFFFF plus 2, a 32-bit sum wraps
  // to 1 and would seem to fit, so the range check must not rely on it.
  const struct {
    const char* name;
    uint32_t param;
    QByteArray data;
    bool accepted;
  } cases[] = {
      {"one byte at the start", 0, block(1, 1), true},
      {"512 bytes", 0x100, block(512, 2), true},
      {"512 bytes up to the very end", uint32_t(size - 512), block(512, 3), true},
      {"one byte at the last address", uint32_t(size - 1), block(1, 4), true},
      {"running one byte past the end", uint32_t(size - 511), block(512, 5), false},
      {"starting at the end", uint32_t(size), block(1, 6), false},
      {"an address that wraps round", 0xFFFFFFFFu, block(2, 7), false},
      {"513 bytes", 0x2000, block(513, 8), false},
      {"a whole packet's 892 bytes", 0x2000, block(892, 9), false},
      {"no bytes", 0x2000, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes the memory as it is before the request and changes the copy only for an accepted
    // block. The comparison then covers all 256 KiB, so a stray byte anywhere fails the case, also
    // after a refusal.
    QByteArray expected = gateway->Memory();
    const std::optional<TSrvCmd> answer =
        client.Exchange(Command(scopera::scWriteBlock, c.param, c.data));
    if (c.accepted) {
      EXPECT_TRUE(Accepted(answer, scopera::scWriteBlock, c.param));
      expected.replace(int(c.param), int(c.data.size()), c.data);
    } else {
      EXPECT_TRUE(Refused(answer, scopera::scWriteBlock, c.param));
    }
    EXPECT_TRUE(gateway->Memory() == expected) << "the memory holds exactly the accepted blocks";
  }
  // QByteArray's replace can lengthen an array when it runs past the end, so the unchanged size is
  // checked as well.
  EXPECT_EQ(gateway->Memory().size(), size);
}

// Compiled updates put the files' contents downward from 2^32.
TEST_F(Gateway, UpdateBlocksAtTheTopOfTheAddressSpaceLandInTheTopMemory) {  // #16
  const QByteArray data(512, 'q');
  const struct {
    const char* name;
    uint32_t param;
    int size;
    bool accepted;
  } cases[] = {
      {"the last 512 bytes", 0xFFFFFE00u, 512, true},
      {"the first top address", TSimGateway::kTopBase, 16, true},
      {"just below the top memory", TSimGateway::kTopBase - 1, 2, false},
      {"running past 2^32", 0xFFFFFF00u, 512, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray expected = gateway->TopMemory();
    const std::optional<TSrvCmd> answer =
        client.Exchange(Command(scopera::scWriteBlock, c.param, data.left(c.size)));
    if (c.accepted) {
      EXPECT_TRUE(Accepted(answer, scopera::scWriteBlock, c.param));
      // The subtraction is done on unsigned values before the conversion to int, because the
      // address itself is too large for an int while the offset is small.
      expected.replace(int(c.param - TSimGateway::kTopBase), c.size, data.left(c.size));
    } else {
      EXPECT_TRUE(Refused(answer, scopera::scWriteBlock, c.param));
    }
    EXPECT_TRUE(gateway->TopMemory() == expected);
  }
  EXPECT_EQ(gateway->TopMemory().size(), TSimGateway::kMemorySize);
}

TEST_F(Gateway, UnknownCodesAreRefused) {
  for (int code : {0, 1, 17, 19, 21, 22, 25, 27, 29, 0x7F}) {
    SCOPED_TRACE(code);
    // The two data bytes have to be consumed along with the refused command. If they stayed in the
    // stream, the next round's request would no longer begin at a '$'.
    EXPECT_TRUE(Refused(client.Exchange(Command(uint8_t(code), 0x42, "ab")), uint8_t(code), 0x42));
  }
}

TEST_F(Gateway, CommandAnnouncingMoreThanAPacketIsRefusedAndTheStreamStaysInStep) {
  const int n = 1000;
  // The header is laid out by hand to announce 1000 bytes, 0x3E8, as 0xE8 and 0x03. All 1000 bytes
  // really follow, then a valid frame.
  QByteArray packet = Bytes({'$', n & 0xFF, n >> 8, scopera::scWriteBlock, 0, 0, 0, 0});
  packet += QByteArray(n, 'z') + kIdentify5;
  client.Write(packet);
  EXPECT_TRUE(Refused(client.NextAnswer(), scopera::scWriteBlock, 0));
  // The refused block was addressed to 0, so the start of the memory must still hold its initial
  // zeros.
  EXPECT_EQ(gateway->Memory().left(n), QByteArray(n, '\0'));
  // This frame is answered only if the gateway skipped exactly the announced 1000 bytes: fewer
  // would leave noise in front of it, more would swallow part of it.
  const std::optional<TKVRCommand> frame = Decode(client.NextFrame());
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->Addr, 5);
}

TEST_F(Gateway, NoiseAndOverlongLinesAreSurvived) {
  // The length is explicit because the first byte is zero. The bytes include a lone CR, a CR LF
  // and a lone LF, so the noise itself contains a line end.
  const QByteArray garbage("\0\xff\x80\x01\r\r\n\n~", 9);
  const struct {
    const char* name;
    QByteArray text;
  } cases[] = {
      {"a line of noise", garbage + "\r\n"},
      {"a command start inside noise",
       "xy" + Command(scopera::scRead, 8, Bytes({4})).Encode() + "\r\n"},
      {"an empty line", "\r\n"},
      {"a frame cut short by noise", kIdentify1.left(7) + garbage + "\r\n"},
      {"a frame text of 100 000 characters", ":" + QByteArray(100000, '0') + "\r\n"},
      {"200 000 bytes of noise, then a line end", QByteArray(200000, 'x') + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Noise and frame go out in one write, so the gateway has to find the start of the frame by
    // itself, without a pause to mark it.
    client.Write(c.text + kIdentify5);
    const std::optional<TKVRCommand> answer = Decode(client.NextFrame());
    ASSERT_TRUE(answer.has_value()) << "the frame after it is answered";
    EXPECT_EQ(answer->Addr, 5);
    EXPECT_TRUE(client.Quiet(50).isEmpty()) << "and nothing else";
    EXPECT_TRUE(gateway->HasClient());
  }
}

TEST_F(Gateway, BytesWithoutALineEndAreNotHeldBeyondALimit) {
  const QByteArray chunk(64 * 1024, '5');
  // The colon makes the stream look like a frame that never ends, followed by 16 chunks of 64 KiB,
  // one megabyte in all.
  client.Write(":");
  for (int i = 0; i < 16; ++i) {
    client.Write(chunk);
    PumpFor(2);
  }
  ASSERT_TRUE(PumpUntil([&] { return client.socket.bytesToWrite() == 0; }, 3000));
  // An empty send buffer only means that the system has taken the bytes. This extra time lets the
  // gateway read what is still on its way before its buffer is measured.
  PumpFor(50);
  EXPECT_LE(gateway->Buffered(), TSimGateway::kMaxLine) << "a megabyte without CR LF is not kept";
  // The CR LF closes the overlong line, which gets no answer. The first text to come back must
  // belong to the frame behind it.
  client.Write("\r\n" + kIdentify1);
  const std::optional<TKVRCommand> answer = Decode(client.NextFrame());
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->Addr, 1);
}

TEST_F(Gateway, DropClosesTheConnectionAndANewClientIsServed) {
  EXPECT_TRUE(gateway->Drop());
  EXPECT_TRUE(client.Closed());
  EXPECT_TRUE(PumpUntil([&] { return !gateway->HasClient(); }, 1000));
  // Drop reports whether there was a client to let go, so the wait above is needed: the gateway
  // must first have forgotten the old connection.
  EXPECT_FALSE(gateway->Drop()) << "nobody left to drop";

  Client next;
  ASSERT_TRUE(next.Connect(gateway->Port()));
  const std::optional<TKVRCommand> answer = next.Ask(kIdentify5);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->Addr, 5);
}

TEST_F(Gateway, ANewConnectionReplacesTheOldOne) {
  Client second;
  ASSERT_TRUE(second.Connect(gateway->Port()));
  // The gateway serves one client at a time, and the newcomer wins. A station that reconnects
  // after a broken link is thus not locked out by its own old connection.
  EXPECT_TRUE(client.Closed()) << "the first client is let go";
  EXPECT_TRUE(Accepted(second.Exchange(SettingRead(0)), scopera::scRead, 0x08));
  const std::optional<TKVRCommand> answer = second.Ask(kIdentify1);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->Addr, 1);
}

TEST_F(Gateway, SendGoesToTheClientAfterWhatIsDue) {
  gateway->AnswerDelayMs = 60;
  client.Write(kIdentify5);
  // Long enough for the gateway to receive the request, yet well short of the 60 ms delay, so the
  // answer is still waiting when Send is called.
  PumpFor(10);
  gateway->Send("\x01\x02 noise");
  // Waits for the 8 bytes of noise and the 37 characters of the identification answer: a colon, 17
  // pairs and CR LF. Cutting off the last 8 then leaves just the frame to decode.
  const QByteArray received = client.Read(8 + 37, 2000);
  ASSERT_TRUE(received.endsWith("\x01\x02 noise")) << received.toStdString();
  const std::optional<TKVRCommand> answer = Decode(received.chopped(8));
  ASSERT_TRUE(answer.has_value()) << "the answer that was due first comes first";
  EXPECT_EQ(answer->Addr, 5);
}

// The program, started with --tcp: it prints where it listens, and its console drives the
// gateway too.
class Program {
 public:
  // Asks politely first and kills only after two seconds. Either way it waits for the end, since a
  // QProcess must not be destroyed while its program is running, and a test that fails early
  // leaves it so.
  ~Program() {
    if (process.state() != QProcess::NotRunning) {
      process.write("quit\n");
      if (!process.waitForFinished(2000)) {
        process.kill();
        process.waitForFinished(2000);
      }
    }
  }

  // Starts it and reads the lines up to "tcp 127.0.0.1:PORT" into `lines`.
  ::testing::AssertionResult Start(const QStringList& args) {
    process.start(KVR_SIM_PATH, args);
    if (!process.waitForStarted(5000)) return ::testing::AssertionFailure() << "not started";
    static const QRegularExpression where("^tcp 127\\.0\\.0\\.1:(\\d+)$");
    // The loop ends when no further line comes within five seconds or the program has exited; both
    // lead to the failure text with everything seen so far. The limit applies to each line, not to
    // the whole start.
    while (const std::optional<QByteArray> line = NextLine(5000)) {
      // The line that names the port is recorded too, so a start without other output leaves
      // exactly one entry.
      lines.append(*line);
      const QRegularExpressionMatch match = where.match(QString::fromLatin1(*line));
      if (match.hasMatch()) {
        port = uint16_t(match.captured(1).toUInt());
        return ::testing::AssertionSuccess();
      }
    }
    return ::testing::AssertionFailure()
           << "no 'tcp 127.0.0.1:PORT' line; saw: " << lines.join(" | ").data()
           << "; stderr: " << process.readAllStandardError().data();
  }

  std::optional<QByteArray> NextLine(int timeoutMs = 3000) {
    std::optional<QByteArray> line;
    PumpUntil(
        [&] {
          out_ += process.readAllStandardOutput();
          const int end = int(out_.indexOf('\n'));
          // Without a complete line the wait goes on only while the program runs. Once it has
          // ended the result is empty at once instead of after the full time, and output without a
          // final newline is not returned.
          if (end < 0) return process.state() == QProcess::NotRunning;
          line = out_.left(end);
          out_.remove(0, end + 1);
          return true;
        },
        timeoutMs);
    return line;
  }

  ::testing::AssertionResult WaitForLine(const QByteArray& expected) {
    QByteArrayList seen;
    // Lines that do not match are skipped and gone for later calls, so confirmations must be
    // awaited in the order in which they are printed. The comparison is exact; a line that merely
    // contains the text does not count.
    while (const std::optional<QByteArray> line = NextLine()) {
      if (*line == expected) return ::testing::AssertionSuccess();
      seen.append(*line);
    }
    return ::testing::AssertionFailure()
           << "no line '" << expected.data() << "'; saw: " << seen.join(" | ").data();
  }

  ::testing::AssertionResult Do(const QByteArray& command, const QByteArray& confirmation) {
    process.write(command + "\n");
    return WaitForLine(confirmation);
  }

  // Error output has its own buffer and is read separately from normal output, so an error line
  // never turns up in NextLine. The result is empty when none comes within three seconds.
  QByteArray NextErrorLine() {
    QByteArray line;
    PumpUntil(
        [&] {
          err_ += process.readAllStandardError();
          const int end = int(err_.indexOf('\n'));
          if (end < 0) return false;
          line = err_.left(end);
          err_.remove(0, end + 1);
          return true;
        },
        3000);
    return line;
  }

  int Finish() {
    // Call this straight after asking the program to quit: waitForFinished also returns false for
    // a process already known to have ended, and that would give -1 too. A crash gives -1 as well,
    // so it cannot pass for exit code 0.
    if (!process.waitForFinished(3000) || process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
  }

  QProcess process;
  QByteArrayList lines;
  uint16_t port = 0;

 private:
  // Output read but not yet returned as lines, kept between calls because one read may bring
  // several lines or only part of one.
  QByteArray out_;
  QByteArray err_;
};

TEST(KvrSimTcp, ServesTheGatewayAloneOnAPortTheSystemChose) {
  Program sim;
  ASSERT_TRUE(sim.Start({"--tcp", "0", "--device", "5:23:10"}));
  EXPECT_EQ(sim.lines.size(), 1) << "without a line its first output says where it listens";
  EXPECT_NE(sim.port, 0);
  Client client;
  ASSERT_TRUE(client.Connect(sim.port));
  const std::optional<TKVRCommand> id = client.Ask(kIdentify5);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->Addr, 5);
  EXPECT_EQ(id->Byte(1), 23);
  EXPECT_EQ(id->Byte(3), 10);
  const std::optional<TSrvCmd> ip = client.Exchange(SettingRead(0));
  ASSERT_TRUE(Accepted(ip, scopera::scRead, 0x08));
  EXPECT_EQ(ip->AsDotted(), "192.168.1.100");

  ASSERT_TRUE(sim.Do("drop", "ok drop"));
  EXPECT_TRUE(client.Closed());
  // Written directly instead of through Do, because a refused command is reported on the error
  // output and no confirmation would come.
  sim.process.write("drop\n");
  EXPECT_TRUE(sim.NextErrorLine().contains("no TCP client")) << "nobody left to drop";

  Client again;
  ASSERT_TRUE(again.Connect(sim.port));
  EXPECT_TRUE(again.Ask(kIdentify5).has_value());
  sim.process.write("quit\n");
  EXPECT_EQ(sim.Finish(), 0);
  // The end of the program closes its connections, which the client sees as a disconnect.
  EXPECT_TRUE(again.Closed());
}

TEST(KvrSimTcp, LineAndGatewayServeTheSameControllers) {
  QTemporaryDir dir;
  Program sim;
  ASSERT_TRUE(sim.Start({"--pty", dir.filePath("link"), "--tcp", "0", "--device", "5"}));
  ASSERT_EQ(sim.lines.size(), 2);
  EXPECT_TRUE(sim.lines[0].startsWith("/dev/pts/")) << "the pty's path comes first, as before";
  Client client;
  ASSERT_TRUE(client.Connect(sim.port));

  // The confirmation repeats the alarm word as eight hexadecimal digits, so 0x201 comes back as
  // 0x00000201.
  ASSERT_TRUE(sim.Do("alarm 5 0x201", "ok alarm 5 0x00000201"));
  // Reads two registers, the high word first: 0x0000 and 0x0201 combine to 0x201. The alarm was
  // set on the console and is read over TCP, so both must act on the same controller.
  const std::optional<TKVRCommand> word =
      client.Ask(ReadFrame(5, scopera::fnReadHolding, scopera::regAlarmWord, 2));
  ASSERT_TRUE(word.has_value());
  EXPECT_EQ(DoubleWord(*word), 0x201u);

  ASSERT_TRUE(sim.Do("mute 5", "ok mute 5"));
  client.Write(kIdentify5);
  EXPECT_TRUE(client.Quiet(250).isEmpty());
  ASSERT_TRUE(sim.Do("unmute 5", "ok unmute 5"));
  EXPECT_TRUE(client.Ask(kIdentify5).has_value());

  // Do cannot be used because the confirmation includes a number of bytes that is not known
  // beforehand.
  sim.process.write("garbage\n");
  const std::optional<QByteArray> line = sim.NextLine();
  ASSERT_TRUE(line && line->startsWith("ok garbage ")) << (line ? line->data() : "no line");
  // The prefix "ok garbage " is 11 characters long, so the number begins at index 11. It then
  // serves as the exact amount the client has to receive.
  const int count = line->mid(11).toInt();
  const QByteArray noise = client.Read(count);
  EXPECT_EQ(noise.size(), count);
  // Without a colon the noise cannot be taken for the start of a frame.
  EXPECT_FALSE(noise.contains(':'));
}

TEST(KvrSimTcp, VerboseTellsOfGatewayFramesAndCommands) {
  Program sim;
  ASSERT_TRUE(sim.Start({"--verbose", "--tcp", "0", "--device", "5"}));
  Client client;
  ASSERT_TRUE(client.Connect(sim.port));
  ASSERT_TRUE(client.Ask(kIdentify5).has_value());
  EXPECT_TRUE(sim.WaitForLine("tcp addr 5 fn 0x41 answered"));
  ASSERT_TRUE(client.Exchange(Command(scopera::scUpdateDate, 0)).has_value());
  bool seen = false;
  // The assignment takes the result of both tests on the line. Other verbose lines are passed
  // over, and the loop gives up once a whole second brings no new line.
  while (const std::optional<QByteArray> line = sim.NextLine(1000))
    if ((seen = line->startsWith("tcp ") && line->contains("code 20"))) break;
  EXPECT_TRUE(seen);
}

TEST(KvrSimTcp, HelpAndBadTcpArguments) {
  QProcess help;
  help.start(KVR_SIM_PATH, {"--help"});
  ASSERT_TRUE(help.waitForFinished(5000));
  const QByteArray text = help.readAllStandardOutput();
  for (const char* word : {"--tcp PORT", "drop", "127.0.0.1"})
    EXPECT_TRUE(text.contains(word)) << word;

  // Keeps a port occupied for the whole test, so the last case runs into a port that really cannot
  // be listened on.
  QTcpServer taken;
  ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
  // Wrong arguments end with code 2 and name the option at fault, while a port that cannot be
  // opened ends with 1. 65536 is the first number above the largest port, 65535, and must not wrap
  // round to 0, which would mean any free port.
  const struct {
    QStringList args;
    int exitCode;
    const char* says;
  } cases[] = {
      {{"--tcp", "x"}, 2, "--tcp"},
      {{"--tcp", "65536"}, 2, "--tcp"},
      {{"--tcp", "0", "--modem"}, 2, "--modem"},
      {{"--device", "1"}, 2, "--tcp"},
      {{"--tcp", QString::number(taken.serverPort())}, 1, "cannot listen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    QProcess process;
    process.start(KVR_SIM_PATH, c.args);
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), c.exitCode);
    EXPECT_TRUE(process.readAllStandardError().contains(c.says));
  }
}

}  // namespace
}  // namespace kvrsim
