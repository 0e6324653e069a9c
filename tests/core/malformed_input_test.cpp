// Garbled frames, hostile peers and impossible answers: never a crash, never a write outside
// the record. Run under AddressSanitizer to make an out-of-bounds write fail loudly.

#include <gtest/gtest.h>

#include <random>

#include "support/answers.h"
#include "support/link_rig.h"

namespace scopera {
namespace {

using testing::LinkRig;
using testing::Answer;

// Q and D outputs share one run of bits in the record, so their sum is held to the limit. Two
// counts of 12 would each pass alone and still overrun 16 bits.
void ExpectWithinLayout(const TKVRDevice& d) {
  EXPECT_LE(d.InB, kMaxAnalogRegs);
  EXPECT_LE(d.InX, kMaxAnalogRegs);
  EXPECT_LE(d.OutP, kMaxAnalogRegs);
  EXPECT_LE(d.OutY, kMaxAnalogRegs);
  EXPECT_LE(d.InE, kMaxInputBits);
  EXPECT_LE(d.OutQ + d.OutD, kMaxOutputBits);
}

// The announced counts go far past the record, up to 255, and each one kept is the layout's limit:
// 12 analog registers, 16 input bits. Q takes all 16 shared output bits, so nothing remains for D.
// The last check asks for the final shared slot, which must still be described after the cut.
TEST(MalformedAnswer, IdentificationCountsBeyondTheLayoutAreCut) {  // #2
  LinkRig rig;
  TKVRCommand id = Answer(5, 0x41, {0, 23, 0, 10, 0, 0, 200, 13, 0, 17, 20, 20, 255, 12});
  rig.Controller->DispatchAnswer(id);
  TKVRDevice* d = rig.Controller->FindDevice(5);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->InB, 12);
  EXPECT_EQ(d->InX, 12);
  EXPECT_EQ(d->InE, 16);
  EXPECT_EQ(d->OutQ, 16);
  EXPECT_EQ(d->OutD, 0);
  EXPECT_EQ(d->OutP, 12);
  EXPECT_EQ(d->OutY, 12);
  EXPECT_NE(d->BitInfo(kSlotQD + 15), nullptr);
}

// Thirteen data bytes, one fewer than the answer accepted in the test above. The counts themselves
// are harmless, so only the length can be the reason that no device appears and no window is told.
TEST(MalformedAnswer, ShortIdentificationIsIgnored) {  // #2
  LinkRig rig;
  TKVRCommand id = Answer(5, 0x41, {0, 23, 0, 10, 0, 0, 4, 2, 0, 6, 2, 1, 2});
  rig.Controller->DispatchAnswer(id);
  EXPECT_EQ(rig.Controller->DeviceCount(), 0);
  EXPECT_TRUE(rig.Updates.empty());
}

// The first answer announces 4 bytes and carries 2; the second lacks even the count byte. Neither
// may be decoded in part: the preset 0x1234 would show it if the two 0xFF bytes were stored.
TEST(MalformedAnswer, BitAnswerShorterThanItsCountIsIgnored) {  // #2
  LinkRig rig;
  TKVRDevice* d = rig.Controller->AddDevice(5);
  d->Sample.OutBits = 0x1234;
  rig.Controller->LastStart = 0;
  TKVRCommand coils = Answer(5, 1, {4, 0xFF, 0xFF});
  rig.Controller->DispatchAnswer(coils);
  EXPECT_EQ(d->Sample.OutBits, 0x1234u);
  TKVRCommand empty = Answer(5, 2, {});
  rig.Controller->DispatchAnswer(empty);
  ASSERT_EQ(rig.Updates.size(), 0u);
}

// Random answers of every function, routed by every start register, against devices whose
// counts are random too.
TEST(MalformedAnswer, RandomAnswersStayInsideTheRecord) {
  LinkRig rig;
  // A fixed seed gives the same sequence on each run, so a failure can be repeated.
  std::mt19937 random(20261215);
  const uint16_t starts[] = {regB, regX, regP, regY, regAlarmWord, regSetValues, regStatusWord,
                             regNone, 0x1234};
  // 1 to 4 are the Modbus read functions, 0x41 is the identification used above, and 0x83 is the
  // exception form of function 3.
  const uint8_t functions[] = {1, 2, 3, 4, 0x41, 0x44, 0x45, 0x83, 0x20};
  for (int i = 0; i < 20000; ++i) {
    TKVRCommand a;
    // Only eight addresses, so later answers keep hitting devices that earlier ones created, and a
    // new identification can change the counts under values already stored.
    a.Addr = uint8_t(random() % 8);
    a.Cmd = functions[random() % std::size(functions)];
    const int length = int(random() % 40);
    for (int j = 0; j < length; ++j) a.AppendByte(uint8_t(random()));
    // Half of them announce a plausible byte count.
    if (length > 0 && random() % 2) a.Data[0] = char((length - 1) & 0xFF);
    rig.Controller->LastStart = starts[random() % std::size(starts)];
    rig.Controller->DispatchAnswer(a);
  }
  // No device was added by hand, so at least one identification must have been accepted. Without
  // this check the loop below could pass over an empty list.
  ASSERT_GT(rig.Controller->DeviceCount(), 0);
  for (const auto& d : rig.Controller->Devices) ExpectWithinLayout(*d);
}

// Feeds text rather than decoded commands to the link, through the serial port or the gateway
// handler. The device has the largest counts the layout holds, so one register too many would
// already fall outside its arrays.
class MalformedText : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = &rig.Bus.Add(5, 240, 31);
    device = rig.Controller->AddDevice(5);
    device->SetModel(240);
    device->SetRegisterCounts(12, 12, 16, 12, 8, 8, 12);
    rig.Controller->Connect();
    // With polling stopped, the station's own requests do not mix with the start registers and
    // answers chosen by the tests.
    rig.Controller->PollTimer.stop();
  }

  // Proof of life after the noise: a real request still gets its answer through.
  void ExpectStillDecodes() {
    rig.Updates.clear();
    TKVRCommand request = Answer(5, 3, {0xFE, 0x80, 0x00, 0x02});
    ASSERT_TRUE(rig.Controller->SendCommand(request));
    ASSERT_TRUE(rig.WaitForFlag(dcPassDone));
    EXPECT_EQ(device->Sample.StatusWord, sim->Values().StatusWord);
  }

  // A well-formed function 3 answer of 0 to 11 registers: for n = 5 the count byte is 10 and ten
  // random bytes follow. The checksum goes on last because it covers everything before it.
  static QByteArray ValidFrame(std::mt19937& random) {
    TKVRCommand a = Answer(5, 3, {});
    const int n = int(random() % 12);
    a.AppendByte(uint8_t(2 * n));
    for (int j = 0; j < 2 * n; ++j) a.AppendByte(uint8_t(random()));
    AppendLrc(a);
    return EncodeFrame(a);
  }

  // Makes one to four edits on its own copy of the frame. The loop stops when removals have
  // emptied the text, since the position is taken modulo its size. The last kind of edit puts a
  // line end and a new start mark inside the frame, splitting it in two.
  static QByteArray Mutate(QByteArray frame, std::mt19937& random) {
    const int edits = 1 + int(random() % 4);
    for (int e = 0; e < edits && !frame.isEmpty(); ++e) {
      const int at = int(random() % frame.size());
      switch (random() % 4) {
        case 0: frame[at] = char(random()); break;
        case 1: frame.remove(at, 1); break;
        case 2: frame.insert(at, char(random())); break;
        default: frame.insert(at, "\r\n:"); break;
      }
    }
    return frame;
  }

  LinkRig rig;
  kvrsim::TSimController* sim = nullptr;
  TKVRDevice* device = nullptr;
};

TEST_F(MalformedText, SerialAssemblerSurvivesNoiseAndMutations) {
  std::mt19937 random(42);
  const uint16_t starts[] = {regP, regY, regB, regX, regStatusWord, regSetValues, regAlarmWord};
  for (int i = 0; i < 20000; ++i) {
    rig.Controller->LastStart = starts[random() % std::size(starts)];
    QByteArray text;
    if (random() % 3 == 0) {
      const int n = int(random() % 300);
      for (int j = 0; j < n; ++j) text.append(char(random()));
    } else {
      text = Mutate(ValidFrame(random), random);
    }
    // Delivered in random pieces, as a line would.
    for (int at = 0; at < text.size();) {
      const int piece = 1 + int(random() % 40);
      rig.Port->Inject(text.mid(at, piece));
      at += piece;
    }
    // Checked after each text, not just at the end, so a buffer that swells and is later emptied
    // is caught too.
    ASSERT_LE(rig.Controller->RxBuffer.size(), 1024);
  }
  ExpectWithinLayout(*device);
  ExpectStillDecodes();
}

TEST_F(MalformedText, UnendedLineDoesNotGrowWithoutBound) {
  // 105,000 characters in all and not one line end, so the buffer has to be limited by something
  // other than a completed frame.
  for (int i = 0; i < 1000; ++i) rig.Port->Inject(":0103" + QByteArray(100, 'A'));
  EXPECT_LE(rig.Controller->RxBuffer.size(), 1024);
}

TEST_F(MalformedText, TornFrameDoesNotSwallowTheNextAnswer) {
  sim->Muted = true;  // the answer comes from the test
  ASSERT_TRUE(rig.Controller->SendCommand(Answer(5, 3, {0xFE, 0x80, 0x00, 0x02})));
  // There is no line end here, so the start mark of the next frame has to discard these
  // characters. Joined to them, the good answer would be lost.
  rig.Port->Inject(":0503040500");  // cut short by the line
  TKVRCommand status = Answer(5, 3, {4, 0x05, 0, 0, 7});
  AppendLrc(status);
  rig.Port->Inject(EncodeFrame(status));
  // One update means the torn piece was not decoded as an answer of its own. The four data bytes
  // are read high byte first: 05 00 00 07 gives 0x05000007.
  ASSERT_EQ(rig.Updates.size(), 1u);
  EXPECT_EQ(device->Sample.StatusWord, 0x05000007u);
}

TEST_F(MalformedText, GatewayHandlerSurvivesNoiseAndMutations) {
  std::mt19937 random(7);
  rig.EthLog.Visible = true;
  for (int i = 0; i < 20000; ++i) {
    rig.Controller->LastStart = (random() % 2) ? uint16_t(regP) : uint16_t(regStatusWord);
    QByteArray text = Mutate(ValidFrame(random), random);
    if (random() % 4 == 0) text = ":" + QByteArray(int(random() % 2000), char(random()));
    // The gateway handler takes a whole text at once, so this path does not pass through the
    // serial buffer.
    rig.Controller->OnGatewayAnswer(text);
  }
  ExpectWithinLayout(*device);
  ExpectStillDecodes();
}

}  // namespace
}  // namespace scopera
