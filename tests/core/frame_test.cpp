// Frame text, checksum and the serial and gateway receive paths.

#include <gtest/gtest.h>

#include "link/kvr_command.h"
#include "support/link_rig.h"

namespace scopera {
namespace {

using testing::LinkRig;

// The record comes back without a checksum. A caller that needs one runs AppendLrc on it, or
// passes the checksum as the last data byte, as the CheckLrc test does.
TKVRCommand Command(uint8_t addr, uint8_t cmd, std::initializer_list<uint8_t> data) {
  TKVRCommand c;
  c.Addr = addr;
  c.Cmd = cmd;
  for (uint8_t b : data) c.AppendByte(b);
  return c;
}

// The checksum is what brings the byte sum to a multiple of 0x100. For address 5 that is 5 + 0x41
// = 0x46 and 0x100 - 0x46 = 0xBA. A zero sum would give 0x100, which does not fit a byte and goes
// out as 00.
TEST(Frame, EncodesDocumentedRequests) {
  struct Case {
    const char* name;
    TKVRCommand command;
    QByteArray frame;
  } cases[] = {
      // 1 + 3 + 0xFF + 0xC0 + 0 + 4 = 0x1C7; 0x100 - 0xC7 = 0x39
      {"read P of address 1", Command(1, 3, {0xFF, 0xC0, 0x00, 0x04}), ":0103FFC0000439\r\n"},
      {"identify address 5", Command(5, 0x41, {}), ":0541BA\r\n"},
      {"digits upper case", Command(0x0A, 0x45, {}), ":0A45B1\r\n"},
      {"checksum of a zero sum", Command(0, 0, {}), ":000000\r\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppendLrc(c.command);
    EXPECT_EQ(EncodeFrame(c.command), c.frame);
  }
}

// With the right checksum all bytes add up to 0x200, whose low byte is 0. With 0x38 the sum is
// 0x1FF, so the check fails.
TEST(Frame, CheckLrcRemovesOnlyAVerifiedChecksum) {
  TKVRCommand good = Command(1, 3, {0xFF, 0xC0, 0x00, 0x04, 0x39});
  EXPECT_TRUE(CheckLrc(good));
  // The length is given because the data holds a zero byte, which would end a plain C string
  // early.
  EXPECT_EQ(good.Data, QByteArray("\xFF\xC0\x00\x04", 4));

  TKVRCommand bad = Command(1, 3, {0xFF, 0xC0, 0x00, 0x04, 0x38});
  EXPECT_FALSE(CheckLrc(bad));
  EXPECT_EQ(bad.Data.size(), 5) << "a failed check leaves the record as it was";

  // Address 0 and command 0 already sum to 0, so a test of the sum alone would accept this record.
  // The missing data byte has to be refused by itself.
  TKVRCommand empty = Command(0, 0, {});
  EXPECT_FALSE(CheckLrc(empty)) << "a frame without a checksum byte is never valid";
}

// The return value counts characters, not pairs. The first two pairs fill address and command, so
// twelve characters leave four data bytes, and a stop after six leaves one.
TEST(Frame, DecodePairsStopsAtTheFirstNonHexPair) {
  struct Case {
    const char* text;
    int consumed;
    int dataBytes;
  } cases[] = {
      {"0103FFc00004", 12, 4},  // lower case accepted
      {"0103FFzz0004", 6, 1},
      {"0103F", 4, 0},  // a single last character is left alone
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TKVRCommand out;
    EXPECT_EQ(DecodePairs(c.text, int(strlen(c.text)), out), c.consumed);
    EXPECT_EQ(out.Data.size(), c.dataBytes);
  }
}

// The serial receive path, fed by hand through the in-process port.
class SerialReceive : public ::testing::Test {
 protected:
  // The request is sent last, so each test body starts with the answer timer running and an answer
  // due.
  void SetUp() override {
    // The controller stays silent: the answers come from the test.
    rig.Bus.Add(5, 23, 23).Muted = true;
    device = rig.Controller->AddDevice(5);
    device->SetRegisterCounts(4, 2, 6, 4, 2, 1, 2);
    rig.Controller->Connect();
    ASSERT_TRUE(rig.Controller->Active);
    Await();
  }

  // A status-word read of address 5 is sent and waits for its answer.
  void Await() {
    // A failed assertion here leaves Await but not the test that called it.
    ASSERT_TRUE(rig.Controller->SendCommand(Command(5, 3, {0xFE, 0x80, 0x00, 0x02})));
  }

  // A status-word answer of address 5 holding 0x05000001.
  static QByteArray StatusAnswer() {
    // Four value bytes follow the 4, high byte first. The sum 5 + 3 + 4 + 5 + 1 is 0x12, so the
    // checksum is 0xEE and the frame has 19 characters with its colon and CR LF.
    TKVRCommand a = Command(5, 3, {4, 0x05, 0x00, 0x00, 0x01});
    AppendLrc(a);
    return EncodeFrame(a);
  }

  LinkRig rig;
  TKVRDevice* device = nullptr;
};

// The three-way split cuts the 19 characters into 4, 7 and 8, so neither cut falls next to the
// colon or the line end. The last case holds back the LF alone.
TEST_F(SerialReceive, AcceptsAnswersInEveryShape) {
  QByteArray lower = StatusAnswer().toLower();
  struct Case {
    const char* name;
    QList<QByteArray> arrivals;
  } cases[] = {
      {"whole", {StatusAnswer()}},
      {"lower-case digits", {lower}},
      {"noise before the colon", {QByteArray("\x00\x7f garbage", 11) + StatusAnswer()}},
      {"split over three arrivals",
       {StatusAnswer().left(4), StatusAnswer().mid(4, 7), StatusAnswer().mid(11)}},
      {"line end split", {StatusAnswer().chopped(1), "\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset the status word left by the previous case would satisfy the check below.
    // The new request is needed too, because the previous answer ended its wait.
    device->Sample.StatusWord = 0;
    rig.Updates.clear();
    Await();
    for (int i = 0; i < c.arrivals.size(); ++i) {
      if (i + 1 < c.arrivals.size()) {
        rig.Port->Inject(c.arrivals[i]);
        EXPECT_TRUE(rig.Updates.empty()) << "decoded before its CR LF arrived";
      } else {
        rig.Port->Inject(c.arrivals[i]);
      }
    }
    ASSERT_EQ(rig.Updates.size(), 1u);
    EXPECT_TRUE(rig.Updates[0].Flags & dcPassDone);
    EXPECT_EQ(device->Sample.StatusWord, 0x05000001u);
    EXPECT_FALSE(rig.Controller->AnswerTimer.isActive());
    EXPECT_TRUE(rig.Controller->PollTimer.isActive());
  }
}

TEST_F(SerialReceive, WrongChecksumEndsTheWaitWithoutUpdateOrTimeOut) {
  QByteArray frame = StatusAnswer();
  // Three from the end is the second checksum digit, just before CR LF. It is E here and becomes
  // 0, so the text stays valid hex and the checksum alone is wrong.
  frame[frame.size() - 3] = frame[frame.size() - 3] == '0' ? '1' : '0';
  rig.Port->Inject(frame);
  EXPECT_TRUE(rig.Updates.empty());
  EXPECT_FALSE(rig.Controller->AnswerTimer.isActive()) << "the wait for the answer ends";
  EXPECT_TRUE(rig.Controller->PollTimer.isActive());
  EXPECT_EQ(device->Sample.StatusWord, 0u);
}

// Decoding stops at the third pair, 0G. Unlike a wrong checksum, this does not end the wait, so
// the device is reported through the time-out.
TEST_F(SerialReceive, NonHexPairLeavesTheTimeOutToReport) {
  rig.Port->Inject(":05030G05000001F3\r\n");
  EXPECT_TRUE(rig.Updates.empty());
  EXPECT_TRUE(rig.Controller->RxBuffer.isEmpty()) << "the buffer is cleared";
  EXPECT_TRUE(rig.Controller->AnswerTimer.isActive()) << "the answer timer keeps running";
  rig.Controller->CurrentIndex = 0;
  // Called directly, so the test need not wait for the timer to run out.
  rig.Controller->AnswerTimeout();
  ASSERT_EQ(rig.Updates.size(), 1u);
  EXPECT_EQ(rig.Updates[0].Flags, dcNoAnswer);
}

// Going inactive stops the decoding, not the collecting of characters.
TEST_F(SerialReceive, NothingIsDecodedWhileInactive) {
  rig.Controller->SetActive(false);
  rig.Port->Inject(StatusAnswer());
  EXPECT_TRUE(rig.Updates.empty());
  EXPECT_FALSE(rig.Controller->RxBuffer.isEmpty()) << "the characters stay in the buffer";
}

// Recording starts after the request from SetUp has gone out, so the file holds just this
// exchange: one line marked o for the request and one marked i for the answer.
TEST_F(SerialReceive, TrafficFileRecordsRequestAndAnswer) {  // both end with CR LF
  rig.Bus.Find(5)->Muted = false;
  rig.Controller->TrafficRecording = true;
  rig.Controller->SendCommand(Command(5, 3, {0xFE, 0x80, 0x00, 0x02}));
  ASSERT_TRUE(rig.WaitForFlag(dcPassDone));
  const QByteArray traffic = rig.Home.ReadFile("Library/trafic.txt");
  EXPECT_TRUE(traffic.startsWith("o\t:0503FE800002"));
  // Searching for the line end together with the marker shows that the answer starts a line of its
  // own.
  const int answerAt = traffic.indexOf("\r\ni\t:0503");
  ASSERT_GT(answerAt, 0) << traffic.constData();
  EXPECT_TRUE(traffic.endsWith("\r\n"));
  EXPECT_EQ(traffic.count("\r\n"), 2);
}

// Gateway frames arrive whole, from the client's line assembly.
class GatewayReceive : public SerialReceive {};

// A visible log gets two entries for a good frame: a green heading with time and length, here 19b,
// and the frame text without its colon and CR LF.
TEST_F(GatewayReceive, DispatchesAValidFrameAndLogsItWhenVisible) {
  rig.EthLog.Visible = true;
  rig.Controller->OnGatewayAnswer(StatusAnswer());
  ASSERT_EQ(rig.Updates.size(), 1u);
  EXPECT_EQ(device->Sample.StatusWord, 0x05000001u);
  ASSERT_EQ(rig.EthLog.Lines.size(), 2u);
  EXPECT_TRUE(rig.EthLog.Lines[0].first.startsWith("Ctrl RX\r\n time = "));
  EXPECT_TRUE(rig.EthLog.Lines[0].first.endsWith(QString(" len  = %1b").arg(StatusAnswer().size())));
  EXPECT_EQ(rig.EthLog.Lines[0].second, clGreen);
  EXPECT_EQ(rig.EthLog.Lines[1].first, " data = \"" + StatusAnswer().mid(1).chopped(2) + "\"");
}

// Colon and line end are present but there is no address or command between them. The wait ends at
// once and polling goes on.
TEST_F(GatewayReceive, EmptyBodyIsLoggedAsIncorrect) {
  rig.Controller->OnGatewayAnswer(":\r\n");
  EXPECT_TRUE(rig.Updates.empty());
  ASSERT_EQ(rig.EthLog.Lines.size(), 1u) << "logged even while the window is hidden";
  EXPECT_EQ(rig.EthLog.Lines[0].first, " Incorrect");
  EXPECT_EQ(rig.EthLog.Lines[0].second, clRed);
  EXPECT_FALSE(rig.Controller->AnswerTimer.isActive());
  EXPECT_TRUE(rig.Controller->PollTimer.isActive());
}

// The fifth pair is bad. On the serial path such a pair leaves the answer timer running, but here
// the wait ends immediately and no time-out is needed to resume polling.
TEST_F(GatewayReceive, NonHexPairDropsTheFrameAndResumesPolling) {
  rig.Controller->OnGatewayAnswer(":05030405zz0001F1\r\n");
  EXPECT_TRUE(rig.Updates.empty());
  EXPECT_FALSE(rig.Controller->AnswerTimer.isActive());
  EXPECT_TRUE(rig.Controller->PollTimer.isActive());
}

}  // namespace
}  // namespace scopera
