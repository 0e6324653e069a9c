// Every answer is taken only for the request awaiting it: late, repeated and foreign answers are
// dropped as stray, counted and logged, and the polling stays in step.

#include <gtest/gtest.h>

#include "link/answer_match.h"
#include "link/poll_plan.h"
#include "platform/message_pump.h"
#include "support/answers.h"
#include "support/link_rig.h"
#include "support/sim_history.h"

namespace scopera {
namespace {

using testing::Answer;
using testing::LinkRig;
using testing::SimHistory;

TKVRCommand Read(uint8_t addr, uint8_t function, uint16_t start, uint8_t count) {
  return Answer(addr, function, {uint8_t(start >> 8), uint8_t(start), 0, count});
}

QByteArray Line(TKVRCommand answer) {
  AppendLrc(answer);
  return EncodeFrame(answer);
}

TEST(AnswerFits, TellsTheAnswerOfARequestByItsShape) {  // #13
  const TKVRCommand readP = Read(5, 3, regP, 2);
  const TKVRCommand readB = Read(5, 4, regB, 3);
  const TKVRCommand coils = Read(5, 1, 0, 9);
  const TKVRCommand inputs = Read(5, 2, 0, 8);
  const TKVRCommand writeSv = Answer(5, 6, {0xFE, 0xC1, 0x01, 0xC2});
  const TKVRCommand reset = Answer(5, 16, {0xFF, 0x01, 0x00, 0x02, 0x04, 0, 0, 0, 0});
  const TKVRCommand identify = Answer(5, 0x41, {});
  const TKVRCommand switchOn = Answer(5, 0x44, {});
  const struct {
    const char* name;
    const TKVRCommand& request;
    TKVRCommand answer;
    bool fits;
  } cases[] = {
      {"two registers", readP, Answer(5, 3, {4, 0, 1, 0, 2}), true},
      {"another address", readP, Answer(6, 3, {4, 0, 1, 0, 2}), false},
      {"another function of the same size", readP, Answer(5, 4, {4, 0, 1, 0, 2}), false},
      {"one register short", readP, Answer(5, 3, {2, 0, 1}), false},
      {"one register more", readP, Answer(5, 3, {6, 0, 1, 0, 2, 0, 3}), false},
      {"byte count not the bytes it carries", readP, Answer(5, 3, {6, 0, 1, 0, 2}), false},
      {"its exception", readP, Answer(5, 0x83, {2}), true},
      {"an exception without its code", readP, Answer(5, 0x83, {}), false},
      {"another function's exception", readP, Answer(5, 0x84, {2}), false},
      {"three input registers", readB, Answer(5, 4, {6, 0, 1, 0, 2, 0, 3}), true},
      {"input registers as holding", readB, Answer(5, 3, {6, 0, 1, 0, 2, 0, 3}), false},
      {"nine points in two bytes", coils, Answer(5, 1, {2, 0x01, 0xFF}), true},
      {"nine points in one byte", coils, Answer(5, 1, {1, 0xFF}), false},
      {"eight inputs in one byte", inputs, Answer(5, 2, {1, 0x5A}), true},
      {"inputs answered as coils", inputs, Answer(5, 1, {1, 0x5A}), false},
      {"set value echoed", writeSv, Answer(5, 6, {0xFE, 0xC1, 0x01, 0xC2}), true},
      {"set value echoed with another value", writeSv, Answer(5, 6, {0xFE, 0xC1, 0x01, 0xC3}),
       false},
      {"reset echoes start and count", reset, Answer(5, 16, {0xFF, 0x01, 0x00, 0x02}), true},
      {"reset echoing another register", reset, Answer(5, 16, {0xFE, 0x80, 0x00, 0x02}), false},
      {"identification", identify, testing::Identity(5), true},
      {"identification of another address", identify, testing::Identity(7), false},
      {"identification too short", identify, Answer(5, 0x41, {0, 23, 0, 10}), false},
      {"switched on", switchOn, Answer(5, 0x44, {}), true},
      {"switched off for on", switchOn, Answer(5, 0x45, {}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnswerFits(c.request, c.answer), c.fits);
  }
}

TEST(PollPlan, ReadsOfThePassAndTheirAnswers) {  // #12
  LinkRig rig;
  TKVRDevice* device = rig.Controller->AddDevice(5);
  device->SetRegisterCounts(4, 0, 6, 2, 2, 1, 0);  // no X, no P
  EXPECT_EQ(PlanReadsOf(*device), (1 << prOutBits) | (1 << prInBits) | (1 << prY) | (1 << prB) |
                                      (1 << prAlarmWord) | (1 << prSetValues) |
                                      (1 << prStatusWord));
  EXPECT_EQ(PlanRead(3, regP), prP);
  EXPECT_EQ(PlanRead(4, regX), prX);
  EXPECT_EQ(PlanRead(3, regStatusWord), prStatusWord);
  EXPECT_EQ(PlanRead(4, regP), -1);
  EXPECT_EQ(PlanRead(6, regSetValues), -1) << "a write is no read of the plan";
}

// A controller of model 110 on the in-process line: its P and Y blocks are both two registers,
// so a P answer taken for the Y read would look right by its shape alone.
class StrayAnswers : public ::testing::Test {
 protected:
  StrayAnswers() : history(1, 5, 110, 12) {}

  void SetUp() override {
    rig.Cfg.WriteInteger("Communication", "rsTimeOut", kTimeOutMs);
    rig.Cfg.WriteInteger("Communication", "rsPullDelay", 40);
    rig.Controller->LoadConfig();
    sim = &rig.Bus.Add(5, 110, 12);
    rig.Bus.Add(6, 23, 10);
    device = rig.Controller->AddDevice(5);
    // Once every register has been read, every value the record holds must be one the
    // controller served for that register.
    rig.Controller->OnDeviceUpdate = [this](TKVRDevice* d, TChangeFlags flags) {
      rig.Updates.push_back({d, flags});
      if (d == device && EveryPlanReadAnswered(*d)) {
        const ::testing::AssertionResult served = history.Next(d->Sample);
        if (!served && unserved.empty()) unserved = served.message();
      }
    };
  }

  int Passes() const { return rig.CountFlag(dcPassDone); }
  int TimeOuts() const { return rig.CountFlag(dcNoAnswer); }

  static constexpr int kTimeOutMs = 150;
  LinkRig rig;
  SimHistory history;
  kvrsim::TSimController* sim = nullptr;
  TKVRDevice* device = nullptr;
  std::string unserved;  // the first value never served
};

TEST_F(StrayAnswers, LateSerialAnswersAreDroppedAndPollingStaysInStep) {  // #13
  // Answers take 30 ms; every 13th comes 55 ms after its time-out, within the guard after it,
  // but while the next request would already wait for its own answer without the guard.
  // The 13th is that of the P read of the second pass, followed by the Y read of its shape.
  rig.Port->AnswerDelayMs = 30;
  rig.Port->Pacing.LateEvery = 13;
  rig.Port->Pacing.LateByMs = kTimeOutMs + 55 - 30;
  rig.Controller->Connect();
  ASSERT_TRUE(PumpUntil([&] { return Passes() >= 8; }, 30000));
  rig.Controller->SetActive(false);

  EXPECT_EQ(unserved, "") << "a value stored in a register it does not belong to";
  const long long late = rig.Port->Pacing.Late();
  ASSERT_GE(late, 4);
  // Each late answer costs its own request a time-out, and nothing else times out: the request
  // after it gets its own answer. The last late answer may still be on its way.
  EXPECT_LE(TimeOuts(), late);
  EXPECT_GE(TimeOuts(), late - 1);
  EXPECT_LE(rig.Controller->StrayCount(), TimeOuts());
  EXPECT_GE(rig.Controller->StrayCount(), TimeOuts() - 1);
  const QString log = rig.ErrorLog.Text();
  EXPECT_EQ(log.count(" TimeOut : \r\n"), TimeOuts());
  EXPECT_EQ(log.count(" Stray answers : 1 from address 5\r\n"), rig.Controller->StrayCount())
      << log.toStdString();
}

TEST_F(StrayAnswers, RepeatedSerialAnswersAreDroppedWithoutATimeOut) {  // #13
  rig.Port->Pacing.TwiceEvery = 3;
  rig.Controller->TrafficRecording = true;
  rig.Controller->Connect();
  ASSERT_TRUE(PumpUntil([&] { return Passes() >= 4; }, 30000));
  rig.Controller->SetActive(false);

  EXPECT_EQ(unserved, "");
  EXPECT_EQ(TimeOuts(), 0) << "the request after a repeated answer gets its own";
  const long long doubled = rig.Port->Pacing.Doubled();
  ASSERT_GE(doubled, 9);
  EXPECT_LE(rig.Controller->StrayCount(), doubled);
  EXPECT_GE(rig.Controller->StrayCount(), doubled - 1);
  // The copies are in the traffic file as such, each after the answer it repeats.
  const QByteArray traffic = rig.Home.ReadFile("Library/trafic.txt");
  const QList<QByteArray> entries = traffic.split('\n');
  int strays = 0;
  for (int i = 0; i < entries.size(); ++i) {
    if (!entries[i].startsWith("s\t")) continue;
    ++strays;
    ASSERT_GT(i, 0);
    EXPECT_EQ(entries[i].mid(2), entries[i - 1].mid(2)) << "a copy of the answer before it";
    EXPECT_TRUE(entries[i - 1].startsWith("i\t"));
  }
  EXPECT_EQ(strays, rig.Controller->StrayCount());
}

TEST_F(StrayAnswers, ForeignAnswersLeaveTheAwaitedRequestWaiting) {  // #13
  rig.Controller->Connect();
  ASSERT_TRUE(rig.WaitForFlag(dcPassDone));
  rig.Controller->SetActive(false);
  PumpFor(50);  // what was on its way
  // A second device, not polled from here on: only stray answers could change it.
  TKVRDevice* other = rig.Controller->AddDevice(6);
  other->SetModel(23);
  rig.Controller->SetActive(true);
  rig.Controller->PollTimer.stop();
  rig.Port->AnswerDelayMs = 30;

  const struct {
    const char* name;
    TKVRCommand answer;
    const char* logged;
  } cases[] = {
      {"another device's status word", Answer(6, 3, {4, 0x05, 0, 0, 0x09}), "from address 6"},
      {"another function of the same size", Answer(5, 4, {4, 0x12, 0x34, 0x56, 0x78}),
       "from address 5"},
      {"the same function, one register more", Answer(5, 3, {6, 0, 0, 0, 0, 0, 0}),
       "from address 5"},
      {"another function's exception", Answer(5, 0x84, {2}), "from address 5"},
      {"an identification", testing::Identity(5, 24, 30), "from address 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig.ErrorLog.Parts.clear();
    const int passes = Passes();
    ASSERT_TRUE(rig.Controller->SendCommand(Read(5, 3, regStatusWord, 2)));
    const int strays = rig.Controller->StrayCount();
    rig.Port->Inject(Line(c.answer));
    EXPECT_EQ(rig.Controller->StrayCount(), strays + 1);
    EXPECT_TRUE(rig.Controller->AnswerTimer.isActive()) << "the request goes on waiting";
    ASSERT_TRUE(rig.Controller->Awaited().has_value());
    ASSERT_TRUE(PumpUntil([&] { return Passes() > passes; }, 5000)) << "its own answer is taken";
    EXPECT_FALSE(rig.Controller->Awaited().has_value());
    EXPECT_EQ(device->Model, 110);
    EXPECT_EQ(device->Sample.StatusWord, sim->Values().StatusWord);
    EXPECT_EQ(other->Sample.StatusWord, 0u);
    EXPECT_TRUE(rig.ErrorLog.Text().contains(QString(" Stray answers : 1 ") + c.logged))
        << rig.ErrorLog.Text().toStdString();
  }
  EXPECT_EQ(rig.CountFlag(dcNoAnswer), 0);
  EXPECT_EQ(unserved, "");
}

TEST_F(StrayAnswers, AnswerLateByLessThanTheTimeOutAndGuardIsNeverTaken) {  // #13
  rig.Controller->Connect();
  ASSERT_TRUE(rig.WaitForFlag(dcPassDone));
  rig.Controller->SetActive(false);
  PumpFor(50);
  while (rig.Controller->QueueLength() > 0) rig.Controller->RemoveCommand(0);
  rig.Updates.clear();
  rig.ErrorLog.Parts.clear();
  // The P read is answered 60 ms after its time-out; the Y read, of the same shape, follows it
  // and is answered in 30 ms.
  rig.Port->AnswerDelayMs = kTimeOutMs + 60;
  TKVRCommand request;
  request.Addr = 5;
  rig.Controller->QueueRead(request, fnReadHolding, regP, 2);
  rig.Controller->QueueRead(request, fnReadHolding, regY, 2);
  rig.Controller->CurrentIndex = 0;
  const int writes = rig.Port->Writes;
  rig.Controller->SetActive(true);
  ASSERT_TRUE(rig.WaitForFlag(dcNoAnswer));
  rig.Port->AnswerDelayMs = 30;
  EXPECT_FALSE(rig.Controller->Awaited().has_value()) << "nothing awaited after a time-out";
  ASSERT_TRUE(PumpUntil([&] { return rig.Controller->StrayCount() == 1; }, 5000));
  EXPECT_EQ(rig.Port->Writes, writes + 1) << "the Y read waits for the line to be quiet";
  ASSERT_TRUE(PumpUntil(
      [&] { return rig.Port->Writes >= writes + 2 && !rig.Controller->Awaited().has_value(); },
      5000));
  rig.Controller->SetActive(false);

  // Y holds its own values, served after the drift the P read started; P keeps those of the
  // first pass.
  const kvrsim::TSimValues& v = sim->Values();
  EXPECT_EQ(device->Sample.Y[0], v.Y[0]);
  EXPECT_EQ(device->Sample.Y[1], v.Y[1]);
  EXPECT_EQ(device->Sample.P[0], history.State(0).P[0]);
  EXPECT_EQ(device->Sample.P[1], history.State(0).P[1]);
  EXPECT_EQ(unserved, "");
  EXPECT_EQ(rig.CountFlag(dcNoAnswer), 1) << "the Y read was answered in time";
  const QString log = rig.ErrorLog.Text();
  EXPECT_TRUE(log.contains(" TimeOut : \r\n * SubAddr : 65472 (0xFFC0)\r\n")) << log.toStdString();
  EXPECT_TRUE(log.contains(" Stray answers : 1 from address 5\r\n"));
  EXPECT_LT(log.indexOf(" TimeOut : "), log.indexOf(" Stray answers : "));
}

// The same over the gateway, whose lines come whole.
class GatewayStrayAnswers : public StrayAnswers {
 protected:
  void SetUp() override {
    StrayAnswers::SetUp();
    rig.Gateway->TimeOutFloor = 100;
    rig.Cfg.WriteInteger("Communication", "PortKind", 2);
    rig.Cfg.WriteInteger("Communication", "ethTimeOut", kTimeOutMs);
    rig.Cfg.WriteInteger("Communication", "ethPullDelay", 100);
    rig.Controller->LoadConfig();
    rig.Controller->GatewayGuardMs = 300;
  }
};

TEST_F(GatewayStrayAnswers, LateAnswersWithinTheGuardAreStray) {  // #13
  // As on the line: 115 ms after the time-out, after the pull delay, within the answer time.
  rig.Gateway->AnswerDelayMs = 30;
  rig.Gateway->Pacing.LateEvery = 13;  // the P read of the second pass among them
  rig.Gateway->Pacing.LateByMs = kTimeOutMs + 115 - 30;
  rig.EthLog.Visible = false;
  rig.Controller->Connect();
  ASSERT_TRUE(PumpUntil([&] { return Passes() >= 6; }, 30000));
  rig.Controller->SetActive(false);

  EXPECT_EQ(unserved, "");
  const long long late = rig.Gateway->Pacing.Late();
  ASSERT_GE(late, 3);
  EXPECT_LE(TimeOuts(), late);
  EXPECT_GE(TimeOuts(), late - 1);
  EXPECT_GE(rig.Controller->StrayCount(), TimeOuts() - 1);
  int logged = 0;
  for (const auto& line : rig.EthLog.Lines)
    if (line.first.startsWith(" Stray answer : address 5, function ")) ++logged;
  EXPECT_EQ(logged, rig.Controller->StrayCount()) << "each in the Ethernet log, seen or not";
}

TEST_F(GatewayStrayAnswers, ForeignLinesLeaveTheAwaitedRequestWaiting) {  // #13
  rig.Controller->Connect();
  ASSERT_TRUE(rig.WaitForFlag(dcPassDone, 1, 10000));
  rig.Controller->SetActive(false);
  PumpFor(150);
  rig.Controller->SetActive(true);
  rig.Controller->PollTimer.stop();
  rig.Gateway->AnswerDelayMs = 30;
  const int passes = Passes();
  ASSERT_TRUE(rig.Controller->SendCommand(Read(5, 3, regStatusWord, 2)));
  ASSERT_TRUE(rig.Controller->Awaited().has_value());
  const int strays = rig.Controller->StrayCount();
  rig.Controller->OnGatewayAnswer(Line(Answer(6, 3, {4, 0x05, 0, 0, 0x09})));
  rig.Controller->OnGatewayAnswer(Line(Answer(5, 3, {2, 0x05, 0})));
  EXPECT_EQ(rig.Controller->StrayCount(), strays + 2);
  EXPECT_TRUE(rig.Controller->AnswerTimer.isActive()) << "the request goes on waiting";
  ASSERT_TRUE(PumpUntil([&] { return Passes() > passes; }, 5000)) << "its own answer is taken";
  EXPECT_EQ(device->Sample.StatusWord, sim->Values().StatusWord);
  EXPECT_EQ(rig.CountFlag(dcNoAnswer), 0);
  EXPECT_TRUE(rig.ErrorLog.Text().contains(" Stray answers : 2 from addresses 6, 5\r\n"))
      << rig.ErrorLog.Text().toStdString();
}

TEST_F(GatewayStrayAnswers, StrayAndAwaitedAnswerInOneReceptionAreBothLookedAt) {  // #13
  rig.Controller->Connect();
  ASSERT_TRUE(rig.WaitForFlag(dcPassDone, 1, 10000));
  rig.Controller->SetActive(false);
  PumpFor(150);
  rig.Controller->SetActive(true);
  rig.Controller->PollTimer.stop();
  sim->Muted = true;  // the answers come from the test
  rig.Updates.clear();
  const int strays = rig.Controller->StrayCount();
  // A late status-word answer and the awaited set values, as a stalled network hands them on
  // together.
  ASSERT_TRUE(rig.Controller->SendCommand(Read(5, 3, regSetValues, 4)));
  rig.Controller->OnGatewayAnswer(Line(Answer(5, 3, {4, 0x05, 0x00, 0x0C, 0x01})) +
                                  Line(Answer(5, 3, {8, 0, 215, 0x01, 0xC2, 0, 180, 0, 1})));
  EXPECT_EQ(rig.Controller->StrayCount(), strays + 1) << "a status word is no set value";
  EXPECT_FALSE(rig.Controller->Awaited().has_value()) << "the second line is the answer";
  EXPECT_FALSE(rig.Controller->AnswerTimer.isActive());
  EXPECT_EQ(rig.CountFlag(dcNoAnswer), 0);
  EXPECT_EQ(unserved, "");
}

}  // namespace
}  // namespace scopera
