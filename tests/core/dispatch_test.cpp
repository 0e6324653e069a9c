// The dispatch of valid answers into the device record, with the change flags it reports.

#include <gtest/gtest.h>

#include "support/answers.h"
#include "support/link_rig.h"

namespace scopera {
namespace {

using testing::Answer;
using testing::Identity;
using testing::LinkRig;

// Feeds hand-built answers straight into the controller's dispatch and compares the change flags
// it reports with the state left in the device record. Each test gets a fresh rig, so nothing
// carries over between tests, while within one test the record keeps its values from one Send to
// the next.
class Dispatch : public ::testing::Test {
 protected:
  // An identification is what creates the record, so this has to run before any other answer for
  // address 5 is sent. Its own update is cleared, and the test starts with an empty list.
  TKVRDevice* KnownDevice() {
    TKVRCommand id = Identity(5);
    rig.Controller->DispatchAnswer(id);
    rig.Updates.clear();
    return rig.Controller->FindDevice(5);
  }

  // A read answer carries no register address, so LastStart has to be set first for the controller
  // to know which block the data belongs to. Returns 0 when no update was reported; more than one
  // for a single answer fails the test.
  TChangeFlags Send(uint16_t lastStart, TKVRCommand answer) {
    rig.Updates.clear();
    rig.Controller->LastStart = lastStart;
    rig.Controller->DispatchAnswer(answer);
    if (rig.Updates.empty()) return 0;
    EXPECT_EQ(rig.Updates.size(), 1u);
    return rig.Updates.back().Flags;
  }

  LinkRig rig;
};

TEST_F(Dispatch, IdentificationFromANewAddressCreatesTheDevice) {
  EXPECT_EQ(Send(regNone, Identity(7, 110, 5)), dcIdentified | dcNewDevice | dcIdentChanged);
  TKVRDevice* device = rig.Controller->FindDevice(7);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Model, 110);
  EXPECT_EQ(device->IdVersion, 5);
  EXPECT_EQ(device->ModelName, "TQ110 v0.5 (7)");
  EXPECT_EQ(device->InB, 4);
  EXPECT_EQ(device->InX, 2);
  EXPECT_EQ(device->InE, 6);
  EXPECT_EQ(device->OutQ, 2);
  EXPECT_EQ(device->OutD, 1);
  EXPECT_EQ(device->OutP, 2);
  EXPECT_EQ(device->OutY, 4);
  EXPECT_TRUE(device->Connected);
  EXPECT_TRUE(device->NewRun);
  EXPECT_EQ(device->Sample.SampleTime, 0) << "no sample is taken on an identification";
  EXPECT_TRUE(device->SampleFileName.endsWith("Monitoring/device_7.irm"));
  EXPECT_NE(device->RegInfo(kSlotB + 3), nullptr) << "the catalogue was built";
}

TEST_F(Dispatch, IdentificationOfAKnownDevice) {
  KnownDevice();
  EXPECT_EQ(Send(regNone, Identity(5)), dcIdentified) << "nothing changed";
  EXPECT_EQ(Send(regNone, Identity(5, 23, 24)), dcIdentified | dcIdentChanged);
  EXPECT_EQ(rig.Controller->FindDevice(5)->IdVersion, 24);
  // The model alone differs here, 23 to 24 at an equal version, and that is enough for
  // dcIdentChanged.
  EXPECT_EQ(Send(regNone, Identity(5, 24, 24)), dcIdentified | dcIdentChanged);
  EXPECT_EQ(rig.Controller->FindDevice(5)->Model, 24);
  EXPECT_EQ(rig.Controller->DeviceCount(), 1);
}

TEST_F(Dispatch, ReadAnswersSetTheirFlags) {
  TKVRDevice* device = KnownDevice();
  // The rows run in order on one device and build on each other: an "unchanged" row repeats the
  // answer before it, and the status word steps from 0 to 0x05000001, the same again, 0x05200001
  // and back to 0. dcStatusEdge marks the steps where the word leaves or reaches zero, while
  // dcPassDone comes with each well-formed status word, changed or not. Moving a row can change
  // the flags expected from those after it.
  struct Case {
    const char* name;
    uint16_t lastStart;
    TKVRCommand answer;
    TChangeFlags flags;
  } cases[] = {
      {"coils", 0, Answer(5, 1, {1, 0x05}), dcOutputBits},
      {"coils unchanged", 0, Answer(5, 1, {1, 0x05}), 0},
      {"input bits", 0, Answer(5, 2, {1, 0x21}), dcInputBits},
      {"P block", regP, Answer(5, 3, {4, 0x01, 0x2C, 0xFF, 0x38}), dcHoldingRegs},
      {"P block unchanged", regP, Answer(5, 3, {4, 0x01, 0x2C, 0xFF, 0x38}), 0},
      {"P block of the wrong length", regP, Answer(5, 3, {2, 0x00, 0x01}), 0},
      {"P block announcing the wrong count", regP, Answer(5, 3, {6, 1, 2, 3, 4}), 0},
      {"Y block", regY, Answer(5, 3, {8, 0, 1, 0, 2, 0, 3, 0, 4}), dcHoldingRegs},
      {"B block", regB, Answer(5, 4, {8, 0, 215, 0, 200, 0x02, 0xC2, 0xFF, 0x00}), dcInputRegs},
      {"X block", regX, Answer(5, 4, {4, 0x01, 0xF4, 0x00, 0x10}), dcInputRegs},
      {"read input at another register", 0x0200, Answer(5, 4, {4, 1, 2, 3, 4}), 0},
      {"alarm word", regAlarmWord, Answer(5, 3, {4, 0x80, 0x00, 0x00, 0x01}), dcAlarmCode},
      {"set values", regSetValues, Answer(5, 3, {8, 0, 215, 0x01, 0xC2, 0, 180, 0, 2}),
       dcSetValues},
      {"status word from zero", regStatusWord, Answer(5, 3, {4, 0x05, 0, 0, 0x01}),
       dcStatusEdge | dcStatusWord | dcPassDone},
      {"status word unchanged", regStatusWord, Answer(5, 3, {4, 0x05, 0, 0, 0x01}), dcPassDone},
      {"status word non-zero to non-zero", regStatusWord, Answer(5, 3, {4, 0x05, 0x20, 0, 0x01}),
       dcStatusWord | dcPassDone},
      {"status word to zero", regStatusWord, Answer(5, 3, {4, 0, 0, 0, 0}),
       dcStatusEdge | dcStatusWord | dcPassDone},
      {"malformed status word", regStatusWord, Answer(5, 3, {2, 0x05, 0}), 0},
      {"holding read at another register", 0x1234, Answer(5, 3, {4, 1, 2, 3, 4}), 0},
      {"switched on", regNone, Answer(5, 0x44, {}), dcStatusEdge},
      {"switched off", regNone, Answer(5, 0x45, {0x99}), dcStatusEdge},
      {"unknown function", regNone, Answer(5, 0x20, {1, 2}), 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Send(c.lastStart, c.answer), c.flags);
  }
  // The record as the whole table leaves it. Registers are signed 16-bit values, high byte first:
  // 0xFF, 0x38 gives -200 and 0x02, 0xC2 gives 706. P still holding 300 and -200 shows that the
  // malformed P answers, which came later, wrote nothing.
  const TSampleRecord& s = device->Sample;
  EXPECT_EQ(s.OutBits, 0x05u);
  EXPECT_EQ(s.InBits, 0x21u);
  EXPECT_EQ(s.P[0], 300);
  EXPECT_EQ(s.P[1], -200);
  EXPECT_EQ(s.Y[3], 4);
  EXPECT_EQ(s.B[0], 215);
  EXPECT_EQ(s.B[2], 706);
  EXPECT_EQ(s.B[3], -256);
  EXPECT_EQ(s.X[0], 500);
  EXPECT_EQ(s.AlarmWord, 0x80000001u) << "the top bit is an alarm like any other";
  EXPECT_EQ(s.SV[kSV1], 215);
  EXPECT_EQ(s.SV[kHUM], 450);
  EXPECT_EQ(s.SV[kSV2], 180);
  EXPECT_EQ(s.SV[kGEAR], 3) << "a GEAR of 2 reported by the controller is stored as 3";
  EXPECT_EQ(s.StatusWord, 0u);
  // The switch answers come after the status word went to 0 and leave it there; their trace is
  // this bit of RunState.
  EXPECT_EQ(device->RunState & 0x80, 0x80) << "the switch acknowledgement";
}

// The read-back's "plus one" is for real gears: a GEAR the controller reports absent stays
// absent (its row hides, and "+" has nothing to step from), and the largest number does not wrap
// round to "absent".
TEST_F(Dispatch, AnAbsentGearStaysAbsent) {  // #24
  TKVRDevice* device = KnownDevice();
  // 0x8000 is kept as the absent mark, 0xFFFF is -1 and becomes 0, 3 becomes 4, and 0x7FFF stays
  // at 32767 because one more would not fit in int16_t.
  const struct {
    uint8_t high, low;
    int16_t stored;
  } cases[] = {{0x80, 0x00, kNoSetValue}, {0xFF, 0xFF, 0}, {0x00, 0x03, 4}, {0x7F, 0xFF, 32767}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Send(regSetValues, Answer(5, 3, {8, 0, 215, 0x01, 0xC2, 0, 180, c.high, c.low}));
    EXPECT_EQ(device->Sample.SV[kGEAR], c.stored);
  }
}

TEST_F(Dispatch, StatusWordSetsTheOperatingState) {
  TKVRDevice* device = KnownDevice();
  // State 5 in bits 24-26 with the start delay (bit 21) running.
  Send(regStatusWord, Answer(5, 3, {4, 0x05, 0x20, 0x00, 0x00}));
  EXPECT_EQ(device->RunState, 5);
  EXPECT_TRUE(device->IsOn());
  EXPECT_TRUE(device->InStartStopDelay());
  // Bits above 26 are not part of the state.
  Send(regStatusWord, Answer(5, 3, {4, 0xFA, 0x00, 0x00, 0x00}));
  // 0xFA is 1111 1010 in binary, and its low three bits, 010, give state 2.
  EXPECT_EQ(device->RunState, 2);
}

TEST_F(Dispatch, FoldKeepsTheLastFourBytes) {
  TKVRDevice* device = KnownDevice();
  // Five data bytes go into a 32-bit value, so the first one, 0x11, drops out at the top.
  Send(0, Answer(5, 1, {5, 0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(device->Sample.OutBits, 0x22334455u);
}

TEST_F(Dispatch, PassDoneStampsTheSampleAndConsumesNewRun) {
  TKVRDevice* device = KnownDevice();
  ASSERT_TRUE(device->NewRun);
  const TDateTime before = Now();
  Send(regStatusWord, Answer(5, 3, {4, 0, 0, 0, 1}));
  EXPECT_FALSE(device->NewRun);
  EXPECT_GE(device->RunStart, before);
  EXPECT_EQ(device->Sample.RunStart, device->RunStart);
  EXPECT_GE(device->Sample.SampleTime, before);
  const TDateTime runStart = device->RunStart;
  // The same word still ends a pass, but NewRun is now false, so RunStart must keep its value.
  Send(regStatusWord, Answer(5, 3, {4, 0, 0, 0, 1}));
  EXPECT_EQ(device->RunStart, runStart) << "the run goes on";
  EXPECT_EQ(device->Sample.RunStart, runStart);
}

TEST_F(Dispatch, AnswerFromAnAddressWithoutDeviceIsIgnored) {
  KnownDevice();
  // For a known device this answer would report at least dcPassDone; from address 9 it reports
  // nothing and adds no record.
  EXPECT_EQ(Send(regStatusWord, Answer(9, 3, {4, 0, 0, 0, 1})), 0);
  EXPECT_EQ(rig.Controller->DeviceCount(), 1);
}

TEST_F(Dispatch, AnswerMarksTheDeviceConnectedAndResetsFailures) {
  TKVRDevice* device = KnownDevice();
  // Sets up a device that had stopped answering, so the checks below cannot pass on values left by
  // the identification.
  device->Connected = false;
  device->FailCount = 3;
  Send(regStatusWord, Answer(5, 3, {4, 0, 0, 0, 1}));
  EXPECT_TRUE(device->Connected);
  EXPECT_EQ(device->FailCount, 0);
  EXPECT_FALSE(device->NoAnswer);
}

TEST_F(Dispatch, ExceptionGoesToTheErrorLogOnly) {
  TKVRDevice* device = KnownDevice();
  // Both values set here end up in the log text: 0xFFC0 is printed as 65472 too, and the Device
  // line shows the index 0, not the address 5.
  rig.Controller->LastStart = 0xFFC0;
  rig.Controller->CurrentIndex = 0;
  // An exception answer sets the top bit of the function code, so 0x83 is a refused function 3,
  // and the log shows it as 3.
  rig.Controller->ReportException(Answer(5, 0x83, {2}));
  EXPECT_TRUE(rig.Updates.empty());
  EXPECT_TRUE(device->Connected) << "the record is not touched";
  ASSERT_EQ(rig.ErrorLog.Parts.size(), 4u);
  EXPECT_TRUE(rig.ErrorLog.Parts[0].first.endsWith(" Error : \r\n"));
  EXPECT_EQ(rig.ErrorLog.Parts[0].second, clRed);
  EXPECT_EQ(rig.ErrorLog.Parts[1].first, " * SubAddr : 65472 (0xFFC0)\r\n * Device  : 0\r\n");
  EXPECT_EQ(rig.ErrorLog.Parts[1].second, clGreen);
  EXPECT_EQ(rig.ErrorLog.Parts[2].first, "   -> Address : 5\r\n   -> Command : 3\r\n");
  EXPECT_EQ(rig.ErrorLog.Parts[3].first, "    ! ErrCode : 2\r\n");
  EXPECT_EQ(rig.ErrorLog.Parts[3].second, clBlack);
}

}  // namespace
}  // namespace scopera
